// The open formats' readers (Assimp's) run in a process of their own: a file that makes one crash,
// abort, loop or run out of memory costs that process, and the converter reports the file and
// goes on with the next model. The child sends the scene back while it reads it
// (scene_handback.h), and the converter builds its copy meanwhile, trusting none of the bytes.
// On Linux the child is a fork that runs the read it is given; on Windows it is this program
// started again in reader mode, which runs the read that ServeAsReaderChild is given.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "sdk/substitute/loading/load_result.h"
#include "sdk/substitute/scene/scene_sink.h"

namespace substitute {

struct ReaderProcessLimits {
  unsigned cpuSeconds = 0;     // processor time before the child is stopped
  unsigned wallSeconds = 0;    // time on the clock before it is stopped
  std::size_t memoryBytes = 0; // memory beyond what the converter has mapped (Windows: committed); 0: none
};

// What the child reads: the file, within a memory budget of so many bytes.
struct ReaderJob {
  std::filesystem::path file;
  std::size_t budgetBytes = 0;
};

// The read that runs in the child: it puts the objects it reads into the sink (or returns a whole
// scene), and says whether it read the file.
using ChildRead = std::function<LoadResult(const ReaderJob& job, SceneSink& sink)>;

// Runs `read` on `job` in a child process and hands back what it read: its scene, or its refusal
// as it gave it. Where the child fails (a signal or an exception, a limit, a damaged hand-back),
// the result is code 12 with a reason that names `readerName` ("the COLLADA reader stopped on
// this file (signal 11): it may be damaged or hostile"). The scene is read back in the calling
// thread's memory budget: std::bad_alloc leaves here as from any loader, with the child ended.
// On Windows, in a program that never called ServeAsReaderChild (the tests, the benchmark),
// `read` runs in this process.
[[nodiscard]] LoadResult ReadInOwnProcess(const std::string& readerName, const ReaderProcessLimits& limits,
                                          const ReaderJob& job, const ChildRead& read);

// Waits for the readers' processes that were ended once their hand-back was whole: none is then
// left for the system to reap after the converter, and their processor time is counted with the
// converter's (a benchmark or `time` sees it). Called when a model's conversion is done, by when
// the system has long torn them down. Windows keeps no such processes.
void WaitForEndedReaders();

// Windows: called first thing by a program that can be a reader's process. Where its command
// line makes it one, runs `read` on the job it names, sends the result down the pipe it was
// given, and returns the exit status to end with; otherwise returns nothing, and the program's
// open formats are read in processes of their own from now on. Elsewhere returns nothing.
[[nodiscard]] std::optional<int> ServeAsReaderChild(const ChildRead& read);

}  // namespace substitute
