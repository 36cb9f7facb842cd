// The merge key of a mesh record: its texture name and its colour. Two records merge when their
// names match up to the first zero and their colours compare equal as floats, so -0 and +0 are
// one key and a NaN channel has no key at all (it never matches).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "modelfile/model_records.h"

namespace talvorin {

// A key to look up without a copy of the name.
struct MeshKeyView {
  std::u16string_view textureName;
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
};

struct MeshKey {
  std::u16string textureName;
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;

  MeshKey() = default;
  explicit MeshKey(const MeshKeyView& view)
      : textureName(view.textureName), red(view.red), green(view.green), blue(view.blue) {}
  bool operator==(const MeshKey&) const = default;
};

struct MeshKeyHash {
  using is_transparent = void;
  std::size_t operator()(const MeshKeyView& key) const {
    std::size_t h = std::hash<std::u16string_view>{}(key.textureName);
    for (std::uint32_t channel : {key.red, key.green, key.blue}) h = h * 1000003u ^ channel;
    return h;
  }
  std::size_t operator()(const MeshKey& key) const {
    return (*this)(MeshKeyView{key.textureName, key.red, key.green, key.blue});
  }
};

struct MeshKeyEqual {
  using is_transparent = void;
  static MeshKeyView View(const MeshKey& key) { return {key.textureName, key.red, key.green, key.blue}; }
  static bool Same(const MeshKeyView& a, const MeshKeyView& b) {
    return a.textureName == b.textureName && a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  bool operator()(const MeshKey& a, const MeshKey& b) const { return Same(View(a), View(b)); }
  bool operator()(const MeshKeyView& a, const MeshKey& b) const { return Same(a, View(b)); }
  bool operator()(const MeshKey& a, const MeshKeyView& b) const { return Same(View(a), b); }
};

// The key of a texture name and colour, or nothing when a colour channel is NaN. The view refers
// to `textureName`.
inline std::optional<MeshKeyView> KeyOf(std::u16string_view textureName, const Vector3& color) {
  const auto bits = [](float f) -> std::optional<std::uint32_t> {
    if (f != f) return std::nullopt;
    if (f == 0.0f) f = 0.0f;  // -0 and +0 are one key
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  const auto r = bits(color.x);
  const auto g = bits(color.y);
  const auto b = bits(color.z);
  if (!r || !g || !b) return std::nullopt;
  return MeshKeyView{textureName, *r, *g, *b};
}

}  // namespace talvorin
