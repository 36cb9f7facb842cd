// The reader's process on Windows: this program started again in reader mode, in a job object
// that holds its memory and processor time, writing the hand-back into a pipe it inherits.
#include "sdk/substitute/loading/reader_process.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <string>
#include <thread>

#include "base/limits.h"
#include "base/memory/allocator_settings.h"
#include "base/threads/large_stack.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/reader_outcome.h"
#include "sdk/substitute/scene/scene_handback.h"

namespace substitute {
namespace {

// The reader mode's command line: "PROGRAM" --talvorin-reader PIPE BUDGET FILE, the file being
// the rest of the line as it stands (a Windows path holds no quote to escape).
constexpr std::wstring_view kReaderFlag = L" --talvorin-reader ";
// The exit status the converter gives a child it ended for taking too long.
constexpr UINT kEndedForTime = 0x7A1;
// Committed memory the child may have beside its budget: its program, heaps and stack.
constexpr std::size_t kMemoryBesideBudget = std::size_t{256} << 20;

// Set in the program that can be started again as a reader (it called ServeAsReaderChild).
std::atomic<bool> readerProcessesPossible{false};

bool WriteAll(HANDLE pipe, const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
    if (!WriteFile(pipe, p, n, &written, nullptr) || written == 0) return false;
    p += written;
    bytes -= written;
  }
  return true;
}

// A crash ends the child at once, with the exception's code as its status: no error box, and no
// debugger started for it (Wine starts one otherwise).
LONG WINAPI EndOnException(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception != nullptr && exception->ExceptionRecord != nullptr
                         ? exception->ExceptionRecord->ExceptionCode
                         : static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The reader mode's arguments, where the command line gives them.
bool ParseReaderLine(std::wstring_view line, std::uintptr_t& pipe, std::size_t& budget, std::wstring& file) {
  const std::size_t flag = line.find(kReaderFlag);
  if (flag == std::wstring_view::npos) return false;
  std::wstring rest(line.substr(flag + kReaderFlag.size()));
  wchar_t* end = nullptr;
  pipe = static_cast<std::uintptr_t>(std::wcstoull(rest.c_str(), &end, 10));
  if (end == rest.c_str() || *end != L' ') return false;
  const wchar_t* next = end + 1;
  budget = static_cast<std::size_t>(std::wcstoull(next, &end, 10));
  if (end == next || *end != L' ' || end[1] == L'\0') return false;
  file = end + 1;
  return true;
}

std::wstring Hex(DWORD code) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// Why the child handed back no model, from its exit status; a result with no code where it
// ended well.
LoadResult ChildFailure(const std::string& reader, const ReaderProcessLimits& limits, DWORD status) {
  if (status == 0) return LoadResult{};
  // A job ends a process past its processor time with this status.
  if (status == ERROR_NOT_ENOUGH_QUOTA) return UsedUpItsTime(reader, limits.cpuSeconds);
  if (status >= 0xC0000000u) {
    const std::wstring hex = Hex(status);
    return ReaderFailed(reader, "stopped on this file (exception " + std::string(hex.begin(), hex.end()) + ")");
  }
  return EndedWithout(reader, std::to_string(status));
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Close() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

LoadResult ReadHere(const ReaderJob& job, const ChildRead& read) {
  auto scene = std::make_unique<Scene>();
  SceneBuilder builder(*scene);
  LoadResult result = read(job, builder);
  if (result.code == kOpened && result.scene == nullptr) result.scene = std::move(scene);
  return result;
}

LoadResult CannotStart(const char* what) {
  return LoadFailure(kReaderFailed, std::string("no process can be started to read it (") + what + " failed, error " +
                                        std::to_string(GetLastError()) + ")");
}

}  // namespace

void WaitForEndedReaders() {}  // a process handle closed is all Windows keeps of an ended child

std::optional<int> ServeAsReaderChild(const ChildRead& read) {
  std::uintptr_t pipeValue = 0;
  std::size_t budget = 0;
  std::wstring file;
  if (!ParseReaderLine(GetCommandLineW(), pipeValue, budget, file)) {
    readerProcessesPossible = true;
    return std::nullopt;
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndOnException);
  const auto pipe = reinterpret_cast<HANDLE>(pipeValue);
  HandbackWriter writer([pipe](const void* data, std::size_t bytes) { return WriteAll(pipe, data, bytes); });
  LoadResult result;
  talvorin::UseOneHeapForLoadingAndWalking();
  talvorin::RunOnLargeStack(talvorin::limits::kLoaderStackBytes,
                            [&] { result = read(ReaderJob{std::filesystem::path(file), budget}, writer); });
  const bool sent = SendResult(writer, result);
  // Nothing of the program runs after this: no destructors, nothing flushed.
  const UINT status = sent ? 0 : kHandbackNotSent;
  TerminateProcess(GetCurrentProcess(), status);
  return static_cast<int>(status);
}

LoadResult ReadInOwnProcess(const std::string& readerName, const ReaderProcessLimits& limits, const ReaderJob& job,
                            const ChildRead& read) {
  if (!readerProcessesPossible) return ReadHere(job, read);
  std::wstring program(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  if (length == 0 || length >= program.size()) return CannotStart("GetModuleFileNameW");
  program.resize(length);

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  Handle readEnd;
  Handle writeEnd;
  if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherited, 1u << 20)) return CannotStart("CreatePipe");
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  std::wstring command = L"\"" + program + L"\"" + std::wstring(kReaderFlag) +
                         std::to_wstring(reinterpret_cast<std::uintptr_t>(writeEnd.get())) + L" " +
                         std::to_wstring(job.budgetBytes) + L" " + job.file.native();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process)) {
    return CannotStart("CreateProcessW");
  }
  Handle child(process.hProcess);
  Handle thread(process.hThread);
  writeEnd.Close();
  // The job holds the child's memory and processor time, and ends it when the converter ends.
  Handle jobObject(CreateJobObjectW(nullptr, nullptr));
  if (jobObject.get() != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = static_cast<LONGLONG>(limits.cpuSeconds) * 10'000'000;
    if (limits.memoryBytes != 0) {
      info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
      info.ProcessMemoryLimit = limits.memoryBytes + kMemoryBesideBudget;
    }
    (void)SetInformationJobObject(jobObject.get(), JobObjectExtendedLimitInformation, &info, sizeof info);
    (void)AssignProcessToJobObject(jobObject.get(), child.get());
  }
  ResumeThread(thread.get());
  thread.Close();

  // The clock: past its time the child is ended, which ends the pipe and the reading.
  std::atomic<bool> endedForTime{false};
  Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread watchdog([&] {
    const HANDLE waits[2] = {child.get(), done.get()};
    if (WaitForMultipleObjects(done.get() != nullptr ? 2 : 1, waits, FALSE, limits.wallSeconds * 1000u) ==
        WAIT_TIMEOUT) {
      endedForTime = true;
      TerminateProcess(child.get(), kEndedForTime);
    }
  });
  struct StopWatchdog {
    Handle& done;
    HANDLE child;
    std::thread& watchdog;
    ~StopWatchdog() {
      if (done.get() != nullptr) SetEvent(done.get());
      else TerminateProcess(child, kEndedForTime);
      watchdog.join();
    }
  } stopWatchdog{done, child.get(), watchdog};

  SceneHandbackRead handback = ReadSceneHandback([&readEnd](void* data, std::size_t bytes) -> std::size_t {
    DWORD got = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
    return ReadFile(readEnd.get(), data, n, &got, nullptr) ? got : 0;
  });
  // Whole (a scene or the reader's refusal): the child has nothing more to say, and what it does
  // after (freeing what it read) is no business of the converter's.
  if (!Damaged(handback) && !endedForTime) {
    TerminateProcess(child.get(), 0);
    return FromHandback(readerName, std::move(handback));
  }
  // Cut short or damaged: how the child ended says why. One that lives on gets a moment to end,
  // then is ended, and the damage is the reason.
  const bool ended = WaitForSingleObject(child.get(), 2000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(child.get(), kEndedForTime);
  if (endedForTime) return TookTooLong(readerName, limits.wallSeconds);
  DWORD status = 0;
  if (ended && GetExitCodeProcess(child.get(), &status)) {
    if (LoadResult failure = ChildFailure(readerName, limits, status); failure.code != kOpened) return failure;
  }
  return FromHandback(readerName, std::move(handback));
}

}  // namespace substitute

#endif
