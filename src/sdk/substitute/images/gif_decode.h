// GIF through giflib: the first frame, on the file's logical screen. A texture is one picture; an
// animation's later frames are not read.
#pragma once

#include <optional>
#include <span>

#include "sdk/substitute/images/image_codec.h"

namespace substitute {

[[nodiscard]] std::optional<ImageSize> GifSize(std::span<const unsigned char> bytes);
[[nodiscard]] ImageDecode DecodeGif(std::span<const unsigned char> bytes, RgbImage& out);

}  // namespace substitute
