#include "sdk/substitute/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace substitute {

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

std::string LowerExtension(const std::filesystem::path& file) {
  const std::u8string u8 = file.extension().u8string();
  return LowerAscii(std::string(u8.begin(), u8.end()));
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace substitute
