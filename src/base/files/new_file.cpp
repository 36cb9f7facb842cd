#include "base/files/new_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talvorin {

NewFile::~NewFile() { (void)Close(); }

#ifdef _WIN32

bool NewFile::Create(const std::filesystem::path& path) {
  if (handle_ != nullptr) return false;
  // DeleteFileW removes a link itself, not what it points to; CREATE_NEW then refuses anything
  // that appeared meanwhile, and the reparse-point flag keeps it from following one.
  DeleteFileW(path.c_str());
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    nameTooLong_ = GetLastError() == ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  handle_ = handle;
  failed_ = false;
  return true;
}

bool NewFile::WriteAll(const char* data, std::size_t size) {
  while (size > 0 && !failed_) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (handle_ == nullptr || !WriteFile(static_cast<HANDLE>(handle_), data, chunk, &written, nullptr) || written == 0) {
      failed_ = true;
      break;
    }
    data += written;
    size -= written;
  }
  return !failed_;
}

bool NewFile::Close() {
  if (handle_ == nullptr) return !failed_;
  if (!CloseHandle(static_cast<HANDLE>(handle_))) failed_ = true;
  handle_ = nullptr;
  return !failed_;
}

#else

bool NewFile::Create(const std::filesystem::path& path) {
  if (fd_ >= 0) return false;
  // unlink removes a link itself, not what it points to; O_EXCL then refuses anything that
  // appeared meanwhile, links included.
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    nameTooLong_ = errno == ENAMETOOLONG;
    return false;
  }
  fd_ = fd;
  failed_ = false;
  return true;
}

bool NewFile::WriteAll(const char* data, std::size_t size) {
  while (size > 0 && !failed_) {
    const ssize_t written = fd_ >= 0 ? ::write(fd_, data, size) : -1;
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      break;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::size_t>(written);
    if (handOver_ && written_ - handedOver_ >= kHandOverBytes) HandOver();
  }
  return !failed_;
}

void NewFile::HandOver() {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  // Only starts the writing; dropped: a file system that cannot leaves it to the system, as before.
  (void)::sync_file_range(fd_, static_cast<off_t>(handedOver_), static_cast<off_t>(written_ - handedOver_),
                          SYNC_FILE_RANGE_WRITE);
#endif
  handedOver_ = written_;
}

bool NewFile::Close() {
  if (fd_ < 0) return !failed_;
  if (handOver_ && !failed_ && written_ > handedOver_) HandOver();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

#endif

std::streamsize NewFile::xsputn(const char* data, std::streamsize size) {
  if (size <= 0) return 0;
  return WriteAll(data, static_cast<std::size_t>(size)) ? size : 0;
}

NewFile::int_type NewFile::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return WriteAll(&byte, 1) ? c : traits_type::eof();
}

namespace {

// A fixed buffer and a flag, so that the signal handler neither allocates nor locks; the same for
// each of the waiting files.
#ifndef _WIN32
constexpr std::size_t kLongestPath = 4096;
constexpr std::size_t kWaitingSlots = 64;
char pendingPath[kLongestPath];
char waitingPaths[kWaitingSlots][kLongestPath];
std::atomic<bool> waiting[kWaitingSlots] = {};
#endif
std::atomic<bool> pending{false};

}  // namespace

void SetPendingFile(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;  // the Windows program ends through its window, never by a signal
#else
  pending = false;
  const std::string& text = path.native();
  if (text.size() >= sizeof pendingPath) return;  // too long to keep: left behind at worst
  std::memcpy(pendingPath, text.c_str(), text.size() + 1);
  pending = true;
#endif
}

void ClearPendingFile() { pending = false; }

void AddPendingFile(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
#else
  const std::string& text = path.native();
  if (text.size() >= kLongestPath) return;
  for (std::size_t slot = 0; slot < kWaitingSlots; ++slot) {
    if (waiting[slot].load()) continue;
    std::memcpy(waitingPaths[slot], text.c_str(), text.size() + 1);
    waiting[slot] = true;
    return;
  }
#endif
}

void ForgetPendingFile(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
#else
  for (std::size_t slot = 0; slot < kWaitingSlots; ++slot) {
    if (waiting[slot].load() && path.native() == waitingPaths[slot]) {
      waiting[slot] = false;
      return;
    }
  }
#endif
}

void RemovePendingFile() noexcept {
#ifndef _WIN32
  for (std::size_t slot = 0; slot < kWaitingSlots; ++slot) {
    if (waiting[slot].exchange(false)) ::unlink(waitingPaths[slot]);
  }
#endif
  if (!pending.exchange(false)) return;
#ifndef _WIN32
  ::unlink(pendingPath);
#endif
}

}  // namespace talvorin
