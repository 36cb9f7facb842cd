#include <cstdlib>
#include <span>

#include "fuzz_targets.h"
#include "sdk/substitute/images/image_codec.h"

namespace talvorin::fuzz {
namespace {

// Decodes the bytes as the given type: a decoded image is whole, within the limit, and the size
// its header gave.
int DecodeAs(const std::uint8_t* data, std::size_t size, substitute::ImageType type) {
  const std::span<const unsigned char> bytes(data, size);
  const auto header = substitute::ReadImageSize(bytes, type);
  substitute::RgbImage image;
  const substitute::ImageDecode result = substitute::DecodeImage(bytes, type, image);
  if (result == substitute::ImageDecode::Decoded) {
    if (!header || header->width != image.width || header->height != image.height) std::abort();
    if (image.width > substitute::kMaxImageSide || image.height > substitute::kMaxImageSide) std::abort();
    if (image.pixels.size() != std::size_t{3} * static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
      std::abort();
    }
  } else if (!image.pixels.empty()) {
    std::abort();  // a refused image leaves nothing behind
  }
  return 0;
}

}  // namespace

int TgaImage(const std::uint8_t* data, std::size_t size) { return DecodeAs(data, size, substitute::ImageType::Tga); }
int BmpImage(const std::uint8_t* data, std::size_t size) { return DecodeAs(data, size, substitute::ImageType::Bmp); }
int GifImage(const std::uint8_t* data, std::size_t size) { return DecodeAs(data, size, substitute::ImageType::Gif); }

}  // namespace talvorin::fuzz
