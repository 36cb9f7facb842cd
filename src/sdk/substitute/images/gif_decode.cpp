/*
 * Decodes the first frame of a GIF held in memory, through giflib, into RGB rows the size of the
 * logical screen. DecodeGif takes the size from the header by GifSize and refuses large sides
 * before giflib is opened; it then fills the screen with the background and lets ReadFirstFrame
 * walk the records to the first image. GifReader holds giflib's place in the bytes, so it is
 * declared before the handle and outlives it.
 */
#include "sdk/substitute/images/gif_decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/numbers/little_endian.h"

namespace substitute {
namespace {

struct GifReader {
  std::span<const unsigned char> bytes;
  std::size_t at = 0;

  // giflib's input: what is left, up to `length`; fewer bytes than asked is an error to it.
  static int Read(GifFileType* gif, GifByteType* into, int length) {
    auto* self = static_cast<GifReader*>(gif->UserData);
    // A negative length becomes zero before the cast could turn it into a huge count. The position
    // never passes the end, so the subtraction cannot wrap: with 10 bytes and 8 read, a request
    // for 5 copies 2.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)), self->bytes.size() - self->at);
    std::memcpy(into, self->bytes.data() + self->at, count);
    self->at += count;
    return static_cast<int>(count);
  }
};

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    // The error code is dropped, since a deleter has no way to report it.
    DGifCloseFile(gif, &error);
  }
};

// Skips an extension block and its sub-blocks.
bool SkipExtension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  // A null block marks the end of the extension. Stopping earlier would leave the next record type
  // to be read from the middle of its data.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Reads the first frame's pixels onto the screen in `out`, filled with the background first.
ImageDecode ReadFirstFrame(GifFileType* gif, RgbImage& out) {
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return ImageDecode::NotAnImage;
    if (record == EXTENSION_RECORD_TYPE) {
      if (!SkipExtension(gif)) return ImageDecode::NotAnImage;
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return ImageDecode::NotAnImage;  // the end, and no frame
    if (DGifGetImageDesc(gif) == GIF_ERROR) return ImageDecode::NotAnImage;
    const GifImageDesc& frame = gif->Image;
    // A frame's own colour map goes before the screen's; with neither, its indices have no
    // colours.
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    // A frame past the screen would cost decoding that the screen's size, which the pixel budget
    // allowed, does not show.
    if (map == nullptr || frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0 ||
        frame.Left + frame.Width > gif->SWidth || frame.Top + frame.Height > gif->SHeight) {
      // The same test keeps the writes below inside the pixels: on a screen 100 wide, Left 60 and
      // Width 50 reach 110 and are refused.
      return ImageDecode::NotAnImage;
    }
    const std::size_t width = static_cast<std::size_t>(gif->SWidth);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // An interlaced frame's rows come in four passes.
    const int starts[4] = {0, 4, 2, 1};
    const int steps[4] = {8, 8, 4, 2};
    // Lines arrive in pass order, so the row says where each belongs: for height 10 the passes
    // give rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int step = frame.Interlace ? steps[pass] : 1;
      for (int row = frame.Interlace ? starts[pass] : 0; row < frame.Height; row += step) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return ImageDecode::NotAnImage;
        unsigned char* rgb = out.pixels.data() + 3 * (static_cast<std::size_t>(frame.Top + row) * width +
                                                      static_cast<std::size_t>(frame.Left));
        for (const GifPixelType index : line) {
          if (index >= map->ColorCount) return ImageDecode::NotAnImage;  // past its colour map
          // Transparency is not applied: extensions were skipped, so every index is painted with
          // its map colour.
          const GifColorType& c = map->Colors[index];
          *rgb++ = c.Red;
          *rgb++ = c.Green;
          *rgb++ = c.Blue;
        }
      }
    }
    return ImageDecode::Decoded;
  }
}

}  // namespace

std::optional<ImageSize> GifSize(std::span<const unsigned char> bytes) {
  if (bytes.size() < 10 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0)) {
    return std::nullopt;
  }
  // The size follows the six signature bytes, low byte first: 0x40 0x01 is 320.
  const int width = talvorin::le::GetU16(&bytes[6]);
  const int height = talvorin::le::GetU16(&bytes[8]);
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{width, height};
}

ImageDecode DecodeGif(std::span<const unsigned char> bytes, RgbImage& out) {
  const auto size = GifSize(bytes);
  if (!size) return ImageDecode::NotAnImage;
  if (size->width > kMaxImageSide || size->height > kMaxImageSide) return ImageDecode::TooLarge;
  GifReader reader{bytes};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, GifReader::Read, &error));
  // Up to here a failure leaves `out` untouched.
  if (!gif) return ImageDecode::NotAnImage;
  out.width = size->width;
  out.height = size->height;
  out.pixels.assign(3 * static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  // What no frame covers shows the screen's background colour.
  if (const ColorMapObject* map = gif->SColorMap; map != nullptr && gif->SBackGroundColor < map->ColorCount) {
    const GifColorType& c = map->Colors[gif->SBackGroundColor];
    for (std::size_t i = 0; i < out.pixels.size(); i += 3) {
      out.pixels[i] = c.Red;
      out.pixels[i + 1] = c.Green;
      out.pixels[i + 2] = c.Blue;
    }
  }
  const ImageDecode decoded = ReadFirstFrame(gif.get(), out);
  // Drops a screen that was painted only in part.
  if (decoded != ImageDecode::Decoded) out = RgbImage{};
  return decoded;
}

}  // namespace substitute
