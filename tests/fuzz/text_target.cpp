#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text/text.h"
#include "fuzz_targets.h"
#include "walk/input_paths.h"

namespace talvorin::fuzz {

int Text(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Any bytes survive the trip through UTF-16: file names on POSIX need not be UTF-8.
  const std::u16string wide = Utf16FromUtf8(bytes);
  if (Utf8FromUtf16(wide) != bytes) std::abort();
  // The same bytes taken as UTF-16 units, lone surrogates and all.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  const std::string narrow = Utf8FromUtf16(units);
  const bool surrogates = std::any_of(units.begin(), units.end(), [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; });
  if (!surrogates && Utf16FromUtf8(narrow) != units) std::abort();  // text without surrogates comes back whole
  for (const PathStyle style : {PathStyle::Windows, PathStyle::Posix}) {
    const InputPaths paths = DeriveInputPaths(units, style);
    if (paths.outputPath.size() > units.size() + 5) std::abort();  // at most ".talt" more
  }
  (void)PathFromUtf8(bytes);
  return 0;
}

}  // namespace talvorin::fuzz
