#include <cstdlib>
#include <span>

#include "fuzz_targets.h"
#include "sdk/substitute/images/image_codec.h"

namespace talvorin::fuzz {

int Image(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const auto header = substitute::ReadImageSize(bytes);
  substitute::RgbImage image;
  const substitute::ImageDecode result = substitute::DecodeImage(bytes, image);
  if (result == substitute::ImageDecode::Decoded) {
    // A decoded image is whole, within the limit, and the size its header gave.
    if (!header || header->width != image.width || header->height != image.height) std::abort();
    if (image.width > substitute::kMaxImageSide || image.height > substitute::kMaxImageSide) std::abort();
    if (image.pixels.size() != std::size_t{3} * static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
      std::abort();
    }
    // Small ones are written out again, as a texture would be.
    if (image.pixels.size() <= (std::size_t{1} << 20) && !substitute::EncodeJpeg(image)) std::abort();
  }
  return 0;
}

}  // namespace talvorin::fuzz
