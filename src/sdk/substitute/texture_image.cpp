#include "sdk/substitute/texture_image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/new_file.h"
#include "base/read_file.h"
#include "sdk/substitute/file_names.h"

namespace substitute {
namespace {

constexpr int kJpegQuality = 95;
// Images wider or taller than this are not decoded: a few kilobytes of compressed data can ask
// for gigabytes of pixels, and no texture of a model needs more.
constexpr int kMaxImageSide = 16384;

std::optional<std::string> EncodedImage(const Texture& texture) {
  if (!texture.encoded.empty()) return std::string(texture.encoded.begin(), texture.encoded.end());
  return talvorin::ReadRegularFile(texture.file);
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

namespace {

// A PNG file whose header gives a side over the limit.
bool PngHeaderTooLarge(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n" || bytes.substr(12, 4) != "IHDR") return false;
  const auto side = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return side(16) > kMaxImageSide || side(20) > kMaxImageSide;
}

}  // namespace

TextureWrite WriteTextureJpeg(const Texture& texture, const std::filesystem::path& file) {
  auto encoded = EncodedImage(texture);
  if (!encoded) return TextureWrite::NotFound;
  int width = 0;
  int height = 0;
  int channels = 0;
  if (encoded->size() > INT_MAX) return TextureWrite::NotAnImage;
  if (stbi_info_from_memory(Bytes(*encoded), static_cast<int>(encoded->size()), &width, &height, &channels) == 0) {
    // The reader refuses PNG headers that ask for a gigabyte of pixels without saying so: look.
    return PngHeaderTooLarge(*encoded) ? TextureWrite::TooLarge : TextureWrite::NotAnImage;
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
  // A new file: never one that a link at this name points to.
  talvorin::NewFile out;
  if (!out.Create(file)) return TextureWrite::CannotWrite;
  const bool written = out.sputn(jpeg.data(), static_cast<std::streamsize>(jpeg.size())) ==
                       static_cast<std::streamsize>(jpeg.size());
  return out.Close() && written ? TextureWrite::Written : TextureWrite::CannotWrite;
}

}  // namespace substitute
