#include "sdk/substitute/loading/assimp/fbx_depth.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/numbers/little_endian.h"

namespace substitute {
namespace {

constexpr std::string_view kBinaryMagic("Kaydara FBX Binary  \0", 21);

// Text: braces outside quoted strings and ';' comments.
std::size_t TextDepth(std::string_view bytes, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (bytes[i]) {
      case ';':
        i = std::min(bytes.find('\n', i), bytes.size());
        break;
      case '"':
        i = std::min(bytes.find('"', i + 1), bytes.size());
        break;
      case '{':
        deepest = std::max(deepest, ++depth);
        if (deepest > limit) return limit + 1;
        break;
      case '}':
        depth -= depth > 0 ? 1 : 0;
        break;
      default:
        break;
    }
  }
  return deepest;
}

// Binary: each record gives the offset where it ends; one with room left after its name and
// properties holds nested records, closed by a record of zeros.
std::size_t BinaryDepth(std::string_view bytes, std::size_t limit) {
  if (bytes.size() < 27) return 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const bool wide = talvorin::le::GetU32(data + 23) >= 7500;  // 64-bit offsets from version 7.5
  const std::uint64_t header = wide ? 25 : 13;
  const auto read = [&](std::uint64_t at) {
    return wide ? talvorin::le::GetU64(data + at) : std::uint64_t{talvorin::le::GetU32(data + at)};
  };
  const std::uint64_t size = bytes.size();
  std::vector<std::uint64_t> ends;  // where each open record ends
  std::uint64_t at = 27;
  std::size_t deepest = 0;
  for (;;) {
    const std::uint64_t scopeEnd = ends.empty() ? size : ends.back() - std::min(ends.back(), header);
    if (at >= scopeEnd || size - at < header) {
      if (ends.empty()) return deepest;
      at = ends.back();
      ends.pop_back();
      continue;
    }
    const std::uint64_t end = read(at);
    const std::uint64_t properties = read(at + (wide ? 16 : 8));
    const std::uint64_t name = data[at + header - 1];
    if (end == 0) {  // the record of zeros closing a list
      if (ends.empty()) return deepest;
      at = ends.back();
      ends.pop_back();
      continue;
    }
    if (end > size || end < at + header || properties > end - at - header ||
        name > end - at - header - properties) {
      return deepest;  // Assimp refuses the file here
    }
    at += header + name + properties;
    if (at < end) {
      ends.push_back(end);
      deepest = std::max(deepest, ends.size());
      if (deepest > limit) return limit + 1;
    }
  }
}

}  // namespace

std::size_t FbxNestingDepth(std::string_view bytes, std::size_t limit) {
  return bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic ? BinaryDepth(bytes, limit) : TextDepth(bytes, limit);
}

}  // namespace substitute
