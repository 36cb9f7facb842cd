// The reader's process on Linux and the like: a fork of the converter, which runs the reader
// closure it was given, with its limits set, and writes the hand-back into a pipe.
#include "sdk/substitute/loading/reader_process.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/files/descriptor_io.h"
#include "base/memory/allocator_settings.h"
#include "base/memory/sanitizers.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/reader_outcome.h"
#include "sdk/substitute/scene/scene_handback.h"

namespace substitute {
namespace {

using Clock = std::chrono::steady_clock;

// The address space the process has mapped now, from /proc; 0 where it cannot be told.
std::size_t MappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  return read ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  rlimit limit{soft, hard};
  (void)setrlimit(resource, &limit);
}

// The child: ends with the converter, writes no file, and stops at its limits. Sanitizers map
// terabytes of shadow memory, so their builds keep the budget alone for memory.
void LimitChild(const ReaderProcessLimits& limits, std::size_t mappedBytes, pid_t converter) {
  (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != converter) _exit(kHandbackNotSent);  // it ended before the line above
  // The converter's own handlers (removing the file it writes, ending its processes) are not the
  // child's: a signal ends it as it would any program.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(signal, SIG_DFL);
  // What a library would print goes nowhere: the converter's messages are the user's, and an
  // output redirected to a file is a file the child may not write.
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    (void)dup2(nowhere, STDOUT_FILENO);
    (void)dup2(nowhere, STDERR_FILENO);
    close(nowhere);
  }
  SetLimit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1);
  SetLimit(RLIMIT_FSIZE, 0, 0);
  SetLimit(RLIMIT_CORE, 0, 0);
  if (!talvorin::kSanitized && limits.memoryBytes != 0 && mappedBytes != 0) {
    SetLimit(RLIMIT_AS, mappedBytes + limits.memoryBytes, mappedBytes + limits.memoryBytes);
  }
}

[[noreturn]] void RunChild(int fd, const ReaderProcessLimits& limits, std::size_t mappedBytes, pid_t converter,
                           const std::function<LoadResult(SceneSink&)>& read) {
  LimitChild(limits, mappedBytes, converter);
  // A reader makes hundreds of thousands of small blocks, and lives only for the reading: its
  // heap grows on large pages (within the limit just set).
  talvorin::GrowHeapInLargePages();
  HandbackWriter writer([fd](const void* data, std::size_t bytes) { return talvorin::WriteAll(fd, data, bytes); });
  const bool sent = SendResult(writer, read(writer));
  // Nothing of the converter's runs in the child after this: no destructors, no buffers flushed.
  _exit(sent ? 0 : kHandbackNotSent);
}

// The pipe from the child, read with a deadline.
class ChildOutput {
 public:
  ChildOutput(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  // Up to `bytes` bytes: how many were read, 0 at the end, on a failure or past the deadline.
  std::size_t ReadSome(void* data, std::size_t bytes) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        timedOut_ = true;
        return 0;
      }
      pollfd poller{fd_, POLLIN, 0};
      const int ready = poll(&poller, 1, static_cast<int>(std::min<long long>(left, 60'000)));
      if (ready < 0 && errno != EINTR) return 0;
      if (ready <= 0) continue;
      const ssize_t n = read(fd_, data, bytes);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? 0 : static_cast<std::size_t>(n);
    }
  }

  bool TimedOut() const { return timedOut_; }

 private:
  int fd_;
  Clock::time_point deadline_;
  bool timedOut_ = false;
};

// Children ended once their hand-back was whole, and not yet waited for: waiting would cost the
// time the system takes to tear down what the child read. Each is waited for at the next reading,
// without blocking.
std::mutex abandonedMutex;
std::vector<pid_t> abandoned;

void WaitForAbandoned() {
  const std::lock_guard lock(abandonedMutex);
  std::erase_if(abandoned, [](pid_t pid) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    return done == pid || (done < 0 && errno != EINTR);
  });
}

}  // namespace

void WaitForEndedReaders() {
  const std::lock_guard lock(abandonedMutex);
  for (const pid_t pid : abandoned) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  abandoned.clear();
}

namespace {

// Owns the child until it has been waited for: whatever ends the reading, no child outlives it.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) (void)Kill();
  }

  // Its hand-back is whole: it is ended, and waited for later (its pid stays its own until then).
  void Abandon() {
    (void)kill(pid_, SIGKILL);
    try {
      const std::lock_guard lock(abandonedMutex);
      abandoned.push_back(pid_);
      pid_ = 0;
    } catch (...) {
      // No room to remember it: waited for now, by the destructor.
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the child's end until `deadline`, else ends it and says false.
  bool Wait(Clock::time_point deadline, int& status) {
    while (Clock::now() < deadline) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) {
        pid_ = 0;
        return true;
      }
      usleep(2000);
    }
    status = Kill();
    return false;
  }

  int Kill() {
    (void)kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_;
};

// Why the child handed back no model, from how it ended; a result with no code where it ended well.
LoadResult ChildFailure(const std::string& reader, const ReaderProcessLimits& limits, int status) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return UsedUpItsTime(reader, limits.cpuSeconds);
  if (WIFSIGNALED(status)) return ReaderFailed(reader, "stopped on this file (signal " + std::to_string(WTERMSIG(status)) + ")");
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return EndedWithout(reader, std::to_string(WEXITSTATUS(status)));
  return LoadResult{};
}

LoadResult CannotStart(int error) {
  return LoadFailure(kReaderFailed, std::string("no process can be started to read it (") + std::strerror(error) + ")");
}

}  // namespace

std::optional<int> ServeAsReaderChild(const ChildRead&) { return std::nullopt; }

LoadResult ReadInOwnProcess(const std::string& readerName, const ReaderProcessLimits& limits, const ReaderJob& job,
                            const ChildRead& read) {
  WaitForAbandoned();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return CannotStart(errno);
  const std::size_t mapped = MappedBytes();
  const pid_t converter = getpid();
  const pid_t pid = fork();
  const int forkError = errno;  // before the calls below may change it
  if (pid == 0) {
    close(fds[0]);
    RunChild(fds[1], limits, mapped, converter, [&](SceneSink& sink) { return read(job, sink); });
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return CannotStart(forkError);
  }
  // A larger pipe: fewer switches between the two processes while a large scene comes through.
  (void)fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
  Child child(pid);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);
  ChildOutput output(fds[0], deadline);
  struct CloseOnReturn {
    int fd;
    ~CloseOnReturn() { close(fd); }
  } closeOnReturn{fds[0]};

  SceneHandbackRead handback =
      ReadSceneHandback([&output](void* data, std::size_t bytes) { return output.ReadSome(data, bytes); });
  // Whole (a scene or the reader's refusal): the child has nothing more to say, and what it does
  // after (freeing what it read, ending) is no business of the converter's.
  if (!Damaged(handback)) {
    child.Abandon();
    return FromHandback(readerName, std::move(handback));
  }
  if (output.TimedOut()) {
    (void)child.Kill();
    return TookTooLong(readerName, limits.wallSeconds);
  }
  // Cut short or damaged: how the child ended says why (a crash shows as a hand-back cut short). One
  // that lives on gets a moment to end, then is ended, and the damage is the reason.
  int status = 0;
  if (child.Wait(std::min(deadline, Clock::now() + std::chrono::seconds(2)), status)) {
    if (LoadResult failure = ChildFailure(readerName, limits, status); failure.code != kOpened) return failure;
  }
  return FromHandback(readerName, std::move(handback));
}

}  // namespace substitute

#endif
