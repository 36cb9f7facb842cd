/*
 * Reads the start of a regular file, or all of it, into a string, with one implementation for
 * Windows and one for POSIX. Both open the file first and then ask the open handle for its type
 * and size, so the answers belong to the very file that is read. The full size is returned beside
 * the bytes, which lets a caller see that the limit cut the content short.
 */
#include "base/read_file.h"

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

std::optional<FileStart> ReadRegularFileStart(const std::filesystem::path& file, std::size_t atMost) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileStart> bytes;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  // The disk test turns away pipes and consoles, which have no size to read up to.
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileSizeEx(handle, &size)) {
    const auto fileSize = static_cast<std::uintmax_t>(size.QuadPart);
    std::string read(static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, atMost)), '\0');
    std::size_t done = 0;
    while (done < read.size()) {
      // ReadFile takes a 32-bit count, so large files are read in steps of at most 1 GiB.
      const DWORD chunk = read.size() - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(read.size() - done);
      DWORD got = 0;
      if (!ReadFile(handle, read.data() + done, chunk, &got, nullptr) || got == 0) break;
      done += got;
    }
    // All or nothing: a file that shrank after its size was taken ends the loop early and gives no
    // result. An empty file skips the loop and gives an empty string.
    if (done == read.size()) bytes = FileStart{std::move(read), fileSize};
  }
  CloseHandle(handle);
  return bytes;
}

#else

std::optional<FileStart> ReadRegularFileStart(const std::filesystem::path& file, std::size_t atMost) {
  // Without blocking: opening a pipe for reading would otherwise wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<FileStart> bytes;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto fileSize = static_cast<std::uintmax_t>(status.st_size);
    // The minimum is taken in the wider type, so the narrowing to size_t cannot cut off a large
    // file size.
    std::string read(static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, atMost)), '\0');
    std::size_t done = 0;
    while (done < read.size()) {
      const ssize_t got = ::read(fd, read.data() + done, read.size() - done);
      // A signal interrupted the read before any byte came; this is no failure, so it is tried
      // again.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == read.size()) bytes = FileStart{std::move(read), fileSize};
  }
  ::close(fd);
  return bytes;
}

#endif

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file) {
  auto start = ReadRegularFileStart(file, SIZE_MAX);
  if (!start) return std::nullopt;
  return std::move(start->bytes);
}

}  // namespace talvorin
