#include "sdk/substitute/file_names.h"

#include <algorithm>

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

}  // namespace substitute
