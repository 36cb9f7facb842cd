// Whole reads and writes on a POSIX file descriptor (a pipe between the program's processes),
// going on after a signal interrupts them. Not on Windows.
#pragma once

#include <cstddef>

namespace talvorin {

// Writes all `bytes`; false when the descriptor took fewer (the other end closed, say).
[[nodiscard]] bool WriteAll(int fd, const void* data, std::size_t bytes);
// Reads exactly `bytes`; false at the end or on a failure before they came.
[[nodiscard]] bool ReadAll(int fd, void* data, std::size_t bytes);

}  // namespace talvorin
