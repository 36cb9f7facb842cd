// Long-lived worker processes that take tasks from a queue: each conversion stays apart from the
// others' failures (a worker that dies is reported for its task and replaced), without the cost of
// a new process, and a fresh heap to fault in, for every model. A worker is a fork of the console,
// so it runs the work it was given as a function; tasks and results cross pipes as bytes.
// Interrupted (SIGINT, SIGTERM), the console ends its workers and waits for them first.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvorin {

// The most workers a pool starts (the signal handler keeps them in a list of this size).
inline constexpr int kMostWorkers = 256;

// Ends the workers (and waits for them) when the console is interrupted, then ends as the signal
// would have; the file being written under a temporary name is removed. Installed once, at start.
void EndWorkersOnSignals();

class WorkerPool {
 public:
  // What a worker does with a task: its number and the bytes the console gave with it, to the
  // bytes of its result.
  using Work = std::function<std::string(std::size_t task, const std::string& input)>;

  // Starts up to `workers` workers (fewer where the system gives fewer processes). Each task may
  // use `taskCpuSeconds` of processor time (0: no limit); one that uses more ends its worker, and
  // is reported so, as a reader's process is: no model holds a batch for ever.
  WorkerPool(unsigned workers, Work work, unsigned taskCpuSeconds = 0);
  // Closes the queue and waits for every worker to end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Whether a worker is free to take a task now (none started: never).
  [[nodiscard]] bool HasIdleWorker() const;
  // Whether a task is out with a worker.
  [[nodiscard]] bool Busy() const;
  // Gives `task` to an idle worker.
  void Give(std::size_t task, const std::string& input);

  struct Done {
    std::size_t task = 0;
    std::optional<std::string> result;  // none: the worker died; `why` says how
    std::string why;
  };
  // Waits for a worker to finish its task (or die: it is replaced). Only while Busy().
  [[nodiscard]] Done Wait();

 private:
  struct Worker;
  bool Start(Worker& worker);
  void End(Worker& worker);

  Work work_;
  unsigned taskCpuSeconds_ = 0;
  std::vector<Worker> workers_;
};

}  // namespace talvorin
