#include "base/files/read_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace talvorin {

#ifdef _WIN32

namespace {

// Reads at most `atMost` bytes of a regular file into `read`; false when it is not one or cannot
// be read.
bool ReadInto(const std::filesystem::path& file, std::size_t atMost, std::string& read, std::uintmax_t& fileSize) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool whole = false;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileSizeEx(handle, &size)) {
    fileSize = static_cast<std::uintmax_t>(size.QuadPart);
    read.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, atMost)));
    std::size_t done = 0;
    while (done < read.size()) {
      const DWORD chunk = read.size() - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(read.size() - done);
      DWORD got = 0;
      if (!ReadFile(handle, read.data() + done, chunk, &got, nullptr) || got == 0) break;
      done += got;
    }
    whole = done == read.size();
  }
  CloseHandle(handle);
  return whole;
}

}  // namespace

#else

namespace {

// Reads at most `atMost` bytes of a regular file into `read`; false when it is not one or cannot
// be read.
bool ReadInto(const std::filesystem::path& file, std::size_t atMost, std::string& read, std::uintmax_t& fileSize) {
  // Without blocking: opening a pipe for reading would otherwise wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool whole = false;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    fileSize = static_cast<std::uintmax_t>(status.st_size);
    read.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, atMost)));
    std::size_t done = 0;
    while (done < read.size()) {
      const ssize_t got = ::read(fd, read.data() + done, read.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    whole = done == read.size();
  }
  ::close(fd);
  return whole;
}

}  // namespace

#endif

std::optional<FileStart> ReadRegularFileStart(const std::filesystem::path& file, std::size_t atMost) {
  FileStart start;
  if (!ReadInto(file, atMost, start.bytes, start.fileSize)) return std::nullopt;
  return start;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file) {
  std::string bytes;
  if (!ReadRegularFileInto(file, bytes)) return std::nullopt;
  return bytes;
}

bool ReadRegularFileInto(const std::filesystem::path& file, std::string& bytes) {
  std::uintmax_t size = 0;
  return ReadInto(file, SIZE_MAX, bytes, size);
}

}  // namespace talvorin
