#include "sdk/substitute/images/image_codec.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "sdk/substitute/images/bmp_decode.h"
#include "sdk/substitute/images/gif_decode.h"
#include "sdk/substitute/images/jpeg_decode.h"
#include "sdk/substitute/images/jpeg_encoder.h"
#include "sdk/substitute/images/png_decode.h"
#include "sdk/substitute/images/tga_decode.h"

namespace substitute {
namespace {

bool StartsWith(std::span<const unsigned char> bytes, std::string_view magic) {
  // The length is tested first, so a short input is never read past its end.
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

struct TurboJpegFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegFree>;

// The header's size, or nothing when it is no JPEG header.
std::optional<ImageSize> JpegSize(tjhandle handle, std::span<const unsigned char> bytes) {
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  // Where unsigned long has 32 bits, as on Windows, the cast below would cut a longer size short.
  if (bytes.size() > ULONG_MAX ||
      tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colourspace) != 0 ||
      width <= 0 || height <= 0) {
    return std::nullopt;
  }
  return ImageSize{width, height};
}

// The first frame header (SOFn marker) of a JPEG file: its marker and where its segment starts;
// nothing when a scan or the end comes first, or the segments do not add up.
struct Frame {
  unsigned char marker = 0;
  std::size_t at = 0;
};
std::optional<Frame> FirstFrame(std::span<const unsigned char> bytes) {
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xFF) {  // a fill byte
      // Moves by one byte only, so that the last 0xFF of a run is taken as the start of the
      // marker.
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // a scan or the end before a frame
    // 0xC4, 0xC8 and 0xCC lie within the range of the frame markers but do not start a frame.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return Frame{marker, at};
    }
    // The length is big-endian and counts its own two bytes, hence at least 2. Bytes 0x00 0x10
    // give 16, and the next marker is 18 bytes on. A length past the end of the file just ends the
    // loop.
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

ImageType ImageTypeOf(std::span<const unsigned char> bytes, std::string_view extension) {
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return ImageType::Jpeg;
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) return ImageType::Png;
  if (StartsWith(bytes, "BM")) return ImageType::Bmp;
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return ImageType::Gif;
  using namespace std::string_view_literals;  // the signatures hold zero bytes
  for (std::string_view magic : {"II*\0"sv, "MM\0*"sv, "8BPS"sv, "#?RADIANCE"sv,
                                 "#?RGBE"sv, "\0\0\1\0"sv, "qoif"sv, "DDS "sv}) {
    // These are tested before TGA, so a known signature wins over a ".tga" extension.
    if (StartsWith(bytes, magic)) return ImageType::Unread;
  }
  // RIFF is a container for other formats too; the form type at offset 8, after the chunk size,
  // tells WebP from them.
  if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
    return ImageType::Unread;
  }
  if (extension == ".tga" && LooksLikeTga(bytes)) return ImageType::Tga;
  return ImageType::Unknown;
}

std::optional<ImageSize> ReadImageSize(std::span<const unsigned char> bytes) {
  // No extension is passed on, so a TGA comes out as Unknown here and has no size; its callers
  // must name the type.
  return ReadImageSize(bytes, ImageTypeOf(bytes));
}

std::optional<ImageSize> ReadImageSize(std::span<const unsigned char> bytes, ImageType type) {
  switch (type) {
    case ImageType::Jpeg: {
      const TurboJpeg handle(tjInitDecompress());
      // The size is returned even above kMaxImageSide; that limit is applied when decoding.
      return handle ? JpegSize(handle.get(), bytes) : std::nullopt;
    }
    case ImageType::Png:
      return PngSize(bytes);
    case ImageType::Tga:
      return TgaSize(bytes);
    case ImageType::Bmp:
      return BmpSize(bytes);
    case ImageType::Gif:
      return GifSize(bytes);
    default:
      return std::nullopt;
  }
}

ImageDecode DecodeImage(std::span<const unsigned char> bytes, RgbImage& out) {
  // As with the size, a TGA is decoded only through the overload that takes a type.
  return DecodeImage(bytes, ImageTypeOf(bytes), out);
}

ImageDecode DecodeImage(std::span<const unsigned char> bytes, ImageType type, RgbImage& out) {
  switch (type) {
    case ImageType::Jpeg:
      return DecodeJpeg(bytes, out);
    case ImageType::Png:
      return DecodePng(bytes, out);
    case ImageType::Tga:
      return DecodeTga(bytes, out);
    case ImageType::Bmp:
      return DecodeBmp(bytes, out);
    case ImageType::Gif:
      return DecodeGif(bytes, out);
    default:
      return ImageDecode::NotAnImage;
  }
}

bool IsPlainJpeg(std::span<const unsigned char> bytes) {
  // Also ensures that the start-of-image marker, which FirstFrame steps over untested, is there.
  if (ImageTypeOf(bytes) != ImageType::Jpeg) return false;
  // A frame segment starts with two marker bytes and two length bytes, so its precision is at
  // offset 4.
  const auto frame = FirstFrame(bytes);
  // SOF0 is the baseline frame; its first byte is the sample precision.
  if (!frame || frame->marker != 0xC0 || frame->at + 4 >= bytes.size() || bytes[frame->at + 4] != 8) return false;
  const TurboJpeg handle(tjInitDecompress());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  // The colour space is known only once the header has been read, so it is tested last. RGB, CMYK
  // and YCCK files are refused.
  return handle && bytes.size() <= ULONG_MAX &&
         tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                             &subsampling, &colourspace) == 0 &&
         (colourspace == TJCS_YCbCr || colourspace == TJCS_GRAY);
}

std::size_t JpegLength(std::span<const unsigned char> bytes) {
  const std::size_t size = bytes.size();
  // The first two bytes are not tested, so the caller must know already that this is a JPEG.
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 1 < size) {
    if (bytes[at] != 0xFF) return size;  // not a marker where one must be: keep it all
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    // The marker itself is counted: found at offset 5000, it gives a length of 5002.
    if (marker == 0xD9) return at + 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (at + 4 > size) return size;
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length < 2) return size;
    // Stepping over whole segments keeps an end marker inside one, such as that of an embedded
    // thumbnail, from being taken for the image's own.
    at += 2 + length;
    if (marker == 0xDA) {
      // A scan's coded data runs to the next marker: 0xFF followed by neither a stuffed zero nor
      // a restart marker.
      while (at + 1 < size &&
             !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 && !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7))) {
        // 0xFF 0x00 and 0xFF 0xD3 are passed over, while 0xFF 0xC4 stops here and goes back to the
        // outer loop, since a progressive file has more tables and scans after the first.
        ++at;
      }
    }
  }
  return size;
}

ImageDecode CheckJpeg(std::span<const unsigned char> bytes) {
  const TurboJpeg handle(tjInitDecompress());
  if (!handle) return ImageDecode::NotAnImage;
  const auto size = JpegSize(handle.get(), bytes);
  if (!size) return ImageDecode::NotAnImage;
  if (size->width > kMaxImageSide || size->height > kMaxImageSide) return ImageDecode::TooLarge;
  // Decoded at an eighth, by the decoder of the textures themselves: a file in several scans holds
  // all its coefficients meanwhile (1.6 GB for 16 384 pixels a side), counted under the budget.
  struct Discard final : RowSink {
    bool Begin(int, int) override { return true; }
    bool Rows(const unsigned char*, int) override { return true; }
  } discard;
  return DecodeJpegRows(bytes, discard, 8);
}

ImageDecode DecodeImageRows(std::span<const unsigned char> bytes, ImageType type, RowSink& sink) {
  if (type == ImageType::Png) return DecodePngRows(bytes, sink);
  if (type == ImageType::Jpeg) return DecodeJpegRows(bytes, sink);
  // On this path the sink sees nothing unless the whole image decoded. A JPEG's sink may already
  // hold rows when a later strip fails.
  RgbImage image;
  const ImageDecode decoded = DecodeImage(bytes, type, image);
  return decoded == ImageDecode::Decoded ? HandOver(image, sink) : decoded;
}

ImageDecode HandOver(const RgbImage& image, RowSink& sink) {
  // Begin must accept the size before any rows are sent; the whole image then goes as one strip.
  return sink.Begin(image.width, image.height) && sink.Rows(image.pixels.data(), image.height)
             ? ImageDecode::Decoded
             : ImageDecode::NotAnImage;
}

std::optional<std::string> EncodeJpeg(const RgbImage& image) {
  JpegEncoder encoder;
  // The encoder is driven in a fixed order, Begin, Rows, Finish, and the first failure skips the
  // rest. Take is reached only after Finish has succeeded, so a partial file is never returned.
  if (!encoder.Begin(image.width, image.height) || !encoder.Rows(image.pixels.data(), image.height) ||
      !encoder.Finish()) {
    return std::nullopt;
  }
  return encoder.Take();
}

}  // namespace substitute
