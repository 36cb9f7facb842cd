#include "sdk/substitute/loading/skp/skp_header.h"

#include <charconv>

namespace substitute {
namespace {

// A text record: FF FE FF, a length in UTF-16 units (one byte here, as these texts are short),
// then the units. Only ASCII is expected in these two records.
std::optional<std::string> TextRecord(std::span<const unsigned char> bytes, std::size_t& at) {
  if (bytes.size() - at < 4 || bytes[at] != 0xFF || bytes[at + 1] != 0xFE || bytes[at + 2] != 0xFF) return std::nullopt;
  const std::size_t units = bytes[at + 3];
  at += 4;
  if ((bytes.size() - at) / 2 < units) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < units; ++i, at += 2) {
    const unsigned char low = bytes[at];
    if (bytes[at + 1] != 0 || low < 0x20 || low > 0x7E) return std::nullopt;
    text.push_back(static_cast<char>(low));
  }
  return text;
}

}  // namespace

std::optional<SkpHeader> ReadSkpHeader(std::span<const unsigned char> bytes) {
  std::size_t at = 0;
  const std::optional<std::string> title = TextRecord(bytes, at);
  if (!title || *title != "SketchUp Model") return std::nullopt;
  const std::optional<std::string> braced = TextRecord(bytes, at);
  if (!braced || braced->size() < 3 || braced->front() != '{' || braced->back() != '}') return std::nullopt;
  SkpHeader header;
  header.version = braced->substr(1, braced->size() - 2);
  const char* first = header.version.data();
  const char* last = first + header.version.size();
  const auto [end, error] = std::from_chars(first, last, header.major);
  if (error != std::errc() || end == first || (end != last && *end != '.') || header.major <= 0) return std::nullopt;
  header.container = header.major >= 21 ? SkpContainer::Zip : SkpContainer::Stream;
  header.bodyOffset = at;
  return header;
}

int SkpYear(int major) {
  switch (major) {
    case 6: return 2007;
    case 7: return 2008;
    case 8: return 2010;
    default: return major >= 13 ? 2000 + major : major;
  }
}

std::string SkpVersionName(int major) {
  // SketchUp 6, 7 and 8 were named by their number; from 2013 (major 13) by their year.
  return "SketchUp " + std::to_string(major >= 13 ? 2000 + major : major);
}

}  // namespace substitute
