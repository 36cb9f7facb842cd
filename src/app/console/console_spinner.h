// The console's stand-in for the progress window: while the job runs, a spinner and the number
// of faces read so far, redrawn on one line of a terminal ten times a second, after a label that
// says where a run of several models is ("[12/40] house.skp, about 1 min left"). Models converted
// in worker processes show the label alone, drawn once: their faces are read elsewhere, and no
// thread may run in the console while it starts a worker (a lock that thread held, in the C
// library or a sanitizer's allocator, would stay held in the worker for ever).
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
  // `label`, where not empty, comes before the count, and is printable text. A `StillLine`
  // shows the label alone, drawn once, with no thread of its own.
  enum class Kind { CountingFaces, StillLine };
  ConsoleSpinner(std::FILE* out, bool enabled, std::string label = {}, Kind kind = Kind::CountingFaces);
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
  Kind kind_;
  std::atomic<long> faces_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int frame_ = 0;
  std::thread thread_;
};

}  // namespace talvorin
