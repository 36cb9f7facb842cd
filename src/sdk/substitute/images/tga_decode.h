// Truevision TGA, read by our own decoder: Debian has no hardened library that reads it on both
// platforms, and the format is small. Uncompressed and run-length coded; true colour (15, 16, 24
// and 32 bits), grey (8 bits, 16 with alpha) and colour-mapped (8 or 16-bit indices into a map of
// 15, 16, 24 or 32-bit entries); either vertical and horizontal origin. Every size is checked
// against the bytes present before it is used.
#pragma once

#include <optional>
#include <span>

#include "sdk/substitute/images/image_codec.h"

namespace substitute {

// TGA has no signature: a file is taken as TGA by its name, and then only when its header makes
// sense (a known image type, pixel size and colour map, and a size).
[[nodiscard]] bool LooksLikeTga(std::span<const unsigned char> bytes);
[[nodiscard]] std::optional<ImageSize> TgaSize(std::span<const unsigned char> bytes);
[[nodiscard]] ImageDecode DecodeTga(std::span<const unsigned char> bytes, RgbImage& out);

}  // namespace substitute
