/*
 * Lowercases ASCII text and file extensions, and leaves reading a file's bytes to
 * talvorin::ReadRegularFile.
 */
#include "sdk/substitute/file_bytes.h"

#include <algorithm>

#include "base/read_file.h"

namespace substitute {

std::string LowerAscii(std::string text) {
  // Bytes outside A to Z, including those of multi-byte UTF-8 characters, stay as they are,
  // whatever the locale.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

std::string LowerExtension(const std::filesystem::path& file) {
  const std::u8string u8 = file.extension().u8string();
  return LowerAscii(std::string(u8.begin(), u8.end()));
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file) { return talvorin::ReadRegularFile(file); }

}  // namespace substitute
