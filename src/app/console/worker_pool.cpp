#include "app/console/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/files/descriptor_io.h"
#include "base/files/new_file.h"

namespace talvorin {
namespace {

// The worker's processor time may grow by `seconds` from now: past it the system ends the worker
// (SIGXCPU). Only the soft limit is set, so that the next task's can be set again.
void LimitTaskTime(unsigned seconds) {
  rusage used{};
  rlimit limit{};
  if (getrusage(RUSAGE_SELF, &used) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0) return;
  // Whole seconds, rounded up: the limit is never below what was used.
  rlim_t soft = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1 + seconds;
  if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max) soft = limit.rlim_max;
  limit.rlim_cur = soft;
  (void)setrlimit(RLIMIT_CPU, &limit);
}

// The workers running, for the signal handler. Written only with the end signals blocked.
constexpr int kMostProcesses = kMostWorkers;
volatile pid_t runningProcesses[kMostProcesses];
volatile int runningCount = 0;

// Interrupted, the console ends its workers and waits for them (each removes the file it was
// writing under a temporary name, so no model file appears after the run ended), removes its
// own, then ends as the signal would have ended it. Only async-signal-safe calls.
void EndOnSignal(int signal) {
  for (int k = 0; k < runningCount; ++k) ::kill(runningProcesses[k], signal);
  for (int k = 0; k < runningCount; ++k) ::waitpid(runningProcesses[k], nullptr, 0);
  RemovePendingFile();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Blocks the end signals while the list of processes changes, so that the handler never sees it
// half made.
class EndSignalsBlocked {
 public:
  EndSignalsBlocked() {
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGINT);
    sigaddset(&ends, SIGTERM);
    sigprocmask(SIG_BLOCK, &ends, &before_);
  }
  ~EndSignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  EndSignalsBlocked(const EndSignalsBlocked&) = delete;
  EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

void Forget(pid_t pid) {
  const EndSignalsBlocked blocked;
  for (int k = 0; k < runningCount; ++k) {
    if (runningProcesses[k] == pid) {
      runningProcesses[k] = runningProcesses[runningCount - 1];
      runningCount = runningCount - 1;
      return;
    }
  }
}

// The exit status of a worker whose result could not be handed over.
constexpr int kResultNotSent = 3;

// A message: its length in eight bytes, then its bytes.
bool Send(int fd, const std::string& bytes) {
  const std::uint64_t length = bytes.size();
  return WriteAll(fd, &length, sizeof length) && WriteAll(fd, bytes.data(), bytes.size());
}

bool Receive(int fd, std::string& bytes) {
  std::uint64_t length = 0;
  if (!ReadAll(fd, &length, sizeof length) || length > (std::uint64_t{1} << 40)) return false;
  bytes.resize(static_cast<std::size_t>(length));
  return ReadAll(fd, bytes.data(), bytes.size());
}

}  // namespace

void EndWorkersOnSignals() {
  std::signal(SIGINT, EndOnSignal);
  std::signal(SIGTERM, EndOnSignal);
}

struct WorkerPool::Worker {
  pid_t pid = -1;
  int tasks = -1;    // the console's end of the pipe tasks go down
  int results = -1;  // and of the one results come back up
  std::optional<std::size_t> task;  // the task it holds
  std::string received;             // the result's bytes so far
};

WorkerPool::WorkerPool(unsigned workers, Work work, unsigned taskCpuSeconds)
    : work_(std::move(work)), taskCpuSeconds_(taskCpuSeconds), workers_(workers) {
  for (Worker& worker : workers_) (void)Start(worker);
}

WorkerPool::~WorkerPool() {
  for (Worker& worker : workers_) End(worker);
}

bool WorkerPool::Start(Worker& worker) {
  int tasks[2], results[2];
  if (pipe2(tasks, O_CLOEXEC) != 0) return false;
  if (pipe2(results, O_CLOEXEC) != 0) {
    close(tasks[0]);
    close(tasks[1]);
    return false;
  }
  pid_t pid = -1;
  {
    // Known to the handler from its first moment: an end signal waits until it is listed.
    const EndSignalsBlocked blocked;
    pid = fork();
    if (pid == 0) {
      runningCount = 0;  // the console's workers are not this one's to end
    } else if (pid > 0 && runningCount < kMostProcesses) {
      runningProcesses[runningCount] = pid;
      runningCount = runningCount + 1;
    }
  }
  if (pid == 0) {
    // The other workers' pipes are not this one's: held open here, they would never end.
    for (const Worker& other : workers_) {
      if (other.tasks >= 0) close(other.tasks);
      if (other.results >= 0) close(other.results);
    }
    close(tasks[1]);
    close(results[0]);
    std::string message;
    while (Receive(tasks[0], message)) {
      const std::size_t newline = message.find('\n');
      const std::size_t task = std::strtoull(message.c_str(), nullptr, 10);
      const std::string input = newline == std::string::npos ? std::string() : message.substr(newline + 1);
      if (taskCpuSeconds_ > 0) LimitTaskTime(taskCpuSeconds_);
      if (!Send(results[1], work_(task, input))) std::_Exit(kResultNotSent);
    }
    std::_Exit(0);
  }
  close(tasks[0]);
  close(results[1]);
  if (pid < 0) {
    close(tasks[1]);
    close(results[0]);
    return false;
  }
  worker.pid = pid;
  worker.tasks = tasks[1];
  worker.results = results[0];
  worker.task.reset();
  worker.received.clear();
  return true;
}

// Closes its queue (a worker between tasks then ends) and waits for it.
void WorkerPool::End(Worker& worker) {
  if (worker.pid < 0) return;
  close(worker.tasks);
  close(worker.results);
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  Forget(worker.pid);
  worker = Worker{};
}

bool WorkerPool::HasIdleWorker() const {
  for (const Worker& worker : workers_) {
    if (worker.pid > 0 && !worker.task) return true;
  }
  return false;
}

bool WorkerPool::Busy() const {
  for (const Worker& worker : workers_) {
    if (worker.task) return true;
  }
  return false;
}

void WorkerPool::Give(std::size_t task, const std::string& input) {
  for (Worker& worker : workers_) {
    if (worker.pid <= 0 || worker.task) continue;
    worker.task = task;
    // A worker that cannot take it has died: Wait finds its pipe ended and says so. The pipe's
    // signal is not the console's to die of meanwhile.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    (void)Send(worker.tasks, std::to_string(task) + "\n" + input);
    sigaction(SIGPIPE, &before, nullptr);
    return;
  }
}

WorkerPool::Done WorkerPool::Wait() {
  std::vector<pollfd> polled;
  std::vector<Worker*> owners;
  for (;;) {
    polled.clear();
    owners.clear();
    for (Worker& worker : workers_) {
      if (!worker.task) continue;
      polled.push_back(pollfd{worker.results, POLLIN, 0});
      owners.push_back(&worker);
    }
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      polled.clear();  // no poll to be had: the first worker is read as it comes
      polled.push_back(pollfd{owners.front()->results, POLLIN, POLLIN});
    }
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      Worker& worker = *owners[k];
      char chunk[1 << 16];
      const ssize_t n = read(worker.results, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        worker.received.append(chunk, static_cast<std::size_t>(n));
        std::uint64_t length = 0;
        if (worker.received.size() < sizeof length) continue;
        std::memcpy(&length, worker.received.data(), sizeof length);
        if (worker.received.size() - sizeof length < length) continue;
        Done done{*worker.task, worker.received.substr(sizeof length, static_cast<std::size_t>(length)), {}};
        worker.received.clear();
        worker.task.reset();
        return done;
      }
      // The worker ended with its task: how it ended says why, and another takes its place.
      Done done{*worker.task, std::nullopt, "the conversion ended abnormally"};
      close(worker.tasks);
      close(worker.results);
      int status = 0;
      pid_t ended = -1;
      while ((ended = waitpid(worker.pid, &status, 0)) < 0 && errno == EINTR) {
      }
      Forget(worker.pid);
      if (ended == worker.pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU && taskCpuSeconds_ > 0) {
        done.why = "the conversion used up its " + std::to_string(taskCpuSeconds_) + " seconds of processor time";
      } else if (ended == worker.pid && WIFSIGNALED(status)) {
        done.why += " (signal " + std::to_string(WTERMSIG(status)) + ")";
      } else if (ended == worker.pid && WIFEXITED(status) && WEXITSTATUS(status) == kResultNotSent) {
        done.why = "the conversion's outcome could not be handed over";
      }
      worker = Worker{};
      (void)Start(worker);
      return done;
    }
  }
}

}  // namespace talvorin
