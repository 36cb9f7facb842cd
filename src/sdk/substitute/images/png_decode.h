// PNG through libpng: its header's size, and its pixels as 8-bit RGB.
#pragma once

#include <optional>
#include <span>

#include "sdk/substitute/images/image_codec.h"

namespace substitute {

[[nodiscard]] std::optional<ImageSize> PngSize(std::span<const unsigned char> bytes);
[[nodiscard]] ImageDecode DecodePng(std::span<const unsigned char> bytes, RgbImage& out);
// A strip of rows at a time; an interlaced image is decoded whole first.
[[nodiscard]] ImageDecode DecodePngRows(std::span<const unsigned char> bytes, RowSink& sink);

}  // namespace substitute
