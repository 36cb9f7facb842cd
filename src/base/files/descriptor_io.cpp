/*
 * Both functions loop because one write or read on a pipe may move only part of the bytes.
 */
#include "base/files/descriptor_io.h"

#if !defined(_WIN32)

#include <unistd.h>

#include <cerrno>

namespace talvorin {

bool WriteAll(int fd, const void* data, std::size_t bytes) {
  const auto* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = write(fd, p, bytes);
    // Interrupted before any byte moved: p and bytes are unchanged, so the same call is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t bytes) {
  auto* p = static_cast<char*>(data);
  while (bytes > 0) {
    const ssize_t n = read(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end came early; what was read so far stays in `data`.
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace talvorin

#endif
