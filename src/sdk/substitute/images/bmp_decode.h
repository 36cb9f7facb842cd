// Windows and OS/2 bitmaps (BMP), read by our own decoder: Debian has no hardened library that
// reads them on both platforms, and the format is small. Uncompressed 1, 4, 8, 16, 24 and 32 bits
// a pixel (16 and 32 with or without bit-field masks), run-length coded 4 and 8 bits, bottom-up
// and top-down. Every size is checked against the bytes present before it is used.
#pragma once

#include <optional>
#include <span>

#include "sdk/substitute/images/image_codec.h"

namespace substitute {

[[nodiscard]] std::optional<ImageSize> BmpSize(std::span<const unsigned char> bytes);
[[nodiscard]] ImageDecode DecodeBmp(std::span<const unsigned char> bytes, RgbImage& out);

}  // namespace substitute
