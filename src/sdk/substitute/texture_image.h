// The image behind a texture: its size, and writing it out as a JPEG file.
#pragma once

#include <filesystem>
#include <optional>

#include "sdk/substitute/scene.h"

namespace substitute {

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The image's pixel size, or nothing when its file is missing or does not decode.
std::optional<ImageSize> TextureImageSize(const Texture& texture);

enum class TextureWrite {
  Written,      ///< the JPEG file is in place
  NotFound,     ///< the image file is missing or cannot be read
  NotAnImage,   ///< the bytes are no image that can be decoded
  TooLarge,     ///< more than 16 384 pixels wide or high: not decoded at all
  CannotWrite,  ///< the JPEG file could not be written
};

// Decodes the image (PNG, JPEG, BMP, TGA, GIF), drops any alpha channel and writes it as a
// quality-95 JPEG file.
[[nodiscard]] TextureWrite WriteTextureJpeg(const Texture& texture, const std::filesystem::path& file);

}  // namespace substitute
