// Reading a whole file that must be a regular one: a folder, a device (/dev/zero), a pipe or a
// socket is refused at once instead of blocking or reading forever, and the bytes come in one read
// of the size the file system gives, not grown piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace talvorin {

// The file's bytes, or nothing when it is not a regular file or cannot be read.
[[nodiscard]] std::optional<std::string> ReadRegularFile(const std::filesystem::path& file);

// The start of a regular file: its first `atMost` bytes (all of a smaller file) and its size.
struct FileStart {
  std::string bytes;
  std::uintmax_t fileSize = 0;
};
[[nodiscard]] std::optional<FileStart> ReadRegularFileStart(const std::filesystem::path& file, std::size_t atMost);

// The whole file into `bytes`, whose memory is reused: a loop over many files touches fresh pages
// only for the largest. False (and `bytes` unspecified) as ReadRegularFile would answer nothing.
[[nodiscard]] bool ReadRegularFileInto(const std::filesystem::path& file, std::string& bytes);

// The bytes of a read file, as the binary readers take them.
inline std::span<const unsigned char> BytesOf(const std::string& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace talvorin
