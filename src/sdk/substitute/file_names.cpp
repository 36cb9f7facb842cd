#include "sdk/substitute/file_names.h"

#include <algorithm>

#include "base/text.h"

namespace substitute {

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

std::string LowerExtension(const std::filesystem::path& file) {
  // Not path::u8string(), which throws on Windows for a name with an unpaired surrogate.
  return LowerAscii(talvorin::Utf8FromPath(file.extension()));
}

}  // namespace substitute
