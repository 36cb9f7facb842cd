#include "sdk/substitute/texture_image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <fstream>
#include <memory>
#include <string>

#include "sdk/substitute/file_bytes.h"

namespace substitute {
namespace {

constexpr int kJpegQuality = 95;
// Images wider or taller than this are not decoded: a few kilobytes of compressed data can ask
// for gigabytes of pixels, and no texture of a model needs more.
constexpr int kMaxImageSide = 16384;

std::optional<std::string> EncodedImage(const Texture& texture) {
  if (!texture.encoded.empty()) return std::string(texture.encoded.begin(), texture.encoded.end());
  return ReadFileBytes(texture.file);
}

const stbi_uc* Bytes(const std::string& s) { return reinterpret_cast<const stbi_uc*>(s.data()); }

void AppendToString(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::optional<ImageSize> TextureImageSize(const Texture& texture) {
  if (!texture.sizeRead) {
    texture.sizeRead = true;
    auto encoded = EncodedImage(texture);
    int channels = 0;
    if (!encoded || encoded->size() > INT_MAX ||
        stbi_info_from_memory(Bytes(*encoded), static_cast<int>(encoded->size()), &texture.width, &texture.height,
                              &channels) == 0) {
      texture.width = texture.height = 0;
    }
  }
  if (texture.width <= 0 || texture.height <= 0) return std::nullopt;
  return ImageSize{texture.width, texture.height};
}

TextureWrite WriteTextureJpeg(const Texture& texture, const std::filesystem::path& file) {
  auto encoded = EncodedImage(texture);
  if (!encoded) return TextureWrite::NotFound;
  int width = 0;
  int height = 0;
  int channels = 0;
  if (encoded->size() > INT_MAX ||
      stbi_info_from_memory(Bytes(*encoded), static_cast<int>(encoded->size()), &width, &height, &channels) == 0) {
    return TextureWrite::NotAnImage;
  }
  if (width > kMaxImageSide || height > kMaxImageSide) return TextureWrite::TooLarge;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(Bytes(*encoded), static_cast<int>(encoded->size()), &width, &height, &channels, 3),
      stbi_image_free);
  if (!pixels) return TextureWrite::NotAnImage;

  std::string jpeg;
  if (stbi_write_jpg_to_func(AppendToString, &jpeg, width, height, 3, pixels.get(), kJpegQuality) == 0) {
    return TextureWrite::CannotWrite;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
  out.close();
  return out ? TextureWrite::Written : TextureWrite::CannotWrite;
}

}  // namespace substitute
