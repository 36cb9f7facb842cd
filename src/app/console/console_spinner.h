// The console's stand-in for the progress window: while the job runs, a spinner and the number
// of faces read so far, redrawn on one line of a terminal ten times a second, after a label that
// says where a run of several models is ("[12/40] house.skp, about 1 min left"). Models converted
// in worker processes show the spinner and the label alone: their faces are read elsewhere.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace talvorin {

class ConsoleSpinner {
 public:
  // Draws on `out` only when `enabled` (the stream is a terminal); otherwise does nothing.
  // `label`, where not empty, comes before the count, and is printable text. Without
  // `countsFaces` no count is shown.
  ConsoleSpinner(std::FILE* out, bool enabled, std::string label = {}, bool countsFaces = true);
  ~ConsoleSpinner();
  ConsoleSpinner(const ConsoleSpinner&) = delete;
  ConsoleSpinner& operator=(const ConsoleSpinner&) = delete;

  // Called by the worker for every face read.
  void FaceRead() { faces_.fetch_add(1, std::memory_order_relaxed); }

  // Writes a whole line to the stream, clearing the spinner first; it is drawn again afterwards.
  void PrintLine(std::string_view line);

  // Clears the spinner's line and stops drawing.
  void Stop();

 private:
  void Draw();   // with mutex_ held
  void Clear();  // with mutex_ held

  std::FILE* out_;
  bool enabled_;
  std::string label_;
  bool countsFaces_;
  std::atomic<long> faces_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int frame_ = 0;
  std::thread thread_;
};

}  // namespace talvorin
