#include "sdk/substitute/images/png_decode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace substitute {
namespace {

// libpng reports errors by a long jump back into the function that set it up, so the functions
// below hold no object with a destructor between setjmp and the jump: what they own lives in
// this reader, made before and released after.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::span<const unsigned char> bytes;
  std::size_t at = 0;

  ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }

  bool Begin(std::span<const unsigned char> from) {
    bytes = from;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
    if (png == nullptr) return false;
    info = png_create_info_struct(png);
    if (info == nullptr) return false;
    png_set_read_fn(png, this, Read);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    return true;
  }

  // Data that ends early is an error: libpng would otherwise stop with a half image.
  static void Read(png_structp png, png_bytep into, png_size_t length) {
    auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
    if (self->bytes.size() - self->at < length) png_error(png, "the data ends early");
    std::memcpy(into, self->bytes.data() + self->at, length);
    self->at += length;
  }
  // Warnings (a damaged ancillary chunk, say) are not worth a word.
  static void Warning(png_structp, png_const_charp) {}
  // An error ends the decoding, which then says the file is no image: libpng's own handler would
  // print its words on the program's standard error, in the middle of its output.
  [[noreturn]] static void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
};

// The size from the IHDR chunk as it stands, so that a side over the limit is told as such rather
// than as a damaged file (libpng refuses it as an error).
std::optional<ImageSize> HeaderSize(std::span<const unsigned char> bytes) {
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  const auto read = [&](std::size_t at) {
    png_uint_32 v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | bytes[at + i];
    return v;
  };
  const png_uint_32 width = read(16);
  const png_uint_32 height = read(20);
  if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) return std::nullopt;
  return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

// Reads up to the pixels, asking for 8-bit RGB. False on an error.
bool ReadInfo(PngReader& reader) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_info(reader.png, reader.info);
  const int depth = png_get_bit_depth(reader.png, reader.info);
  const int colour = png_get_color_type(reader.png, reader.info);
  if (depth == 16) png_set_strip_16(reader.png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(reader.png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(reader.png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(reader.png);
  // A transparent colour (tRNS) of a palette is expanded into an alpha channel with the palette;
  // that channel goes too, as any alpha does.
  if ((colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0) {
    png_set_strip_alpha(reader.png);
  }
  png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  return png_get_channels(reader.png, reader.info) == 3 && png_get_bit_depth(reader.png, reader.info) == 8;
}

// Reads the pixels into rows that are already there. False on an error.
bool ReadPixels(PngReader& reader, png_bytepp rows) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_image(reader.png, rows);
  png_read_end(reader.png, nullptr);
  return true;
}

// Reads the next `count` rows. False on an error.
bool ReadRows(PngReader& reader, png_bytepp rows, png_uint_32 count) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_rows(reader.png, rows, nullptr, count);
  return true;
}

// Reads what follows the pixels, to the end: a damaged or missing end is an error, as it is
// for a whole image. False on an error.
bool ReadEnd(PngReader& reader) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_end(reader.png, nullptr);
  return true;
}

// Rows decoded a strip at a time go through a buffer of this many.
constexpr png_uint_32 kStripRows = 16;

}  // namespace

std::optional<ImageSize> PngSize(std::span<const unsigned char> bytes) { return HeaderSize(bytes); }

ImageDecode DecodePng(std::span<const unsigned char> bytes, RgbImage& out) {
  const auto size = HeaderSize(bytes);
  if (!size) return ImageDecode::NotAnImage;
  if (size->width > kMaxImageSide || size->height > kMaxImageSide) return ImageDecode::TooLarge;
  PngReader reader;
  if (!reader.Begin(bytes) || !ReadInfo(reader)) return ImageDecode::NotAnImage;
  const png_uint_32 width = png_get_image_width(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  const std::size_t stride = std::size_t{3} * width;
  out.pixels.assign(stride * height, 0);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.pixels.data() + stride * y;
  return ReadPixels(reader, rows.data()) ? ImageDecode::Decoded : ImageDecode::NotAnImage;
}


ImageDecode DecodePngRows(std::span<const unsigned char> bytes, RowSink& sink) {
  const auto size = HeaderSize(bytes);
  if (!size) return ImageDecode::NotAnImage;
  if (size->width > kMaxImageSide || size->height > kMaxImageSide) return ImageDecode::TooLarge;
  if (bytes.size() > 28 && bytes[28] != 0) {  // interlaced (IHDR's last byte): its passes need it whole
    RgbImage image;
    const ImageDecode decoded = DecodePng(bytes, image);
    return decoded == ImageDecode::Decoded ? HandOver(image, sink) : decoded;
  }
  PngReader reader;
  if (!reader.Begin(bytes) || !ReadInfo(reader)) return ImageDecode::NotAnImage;
  const png_uint_32 width = png_get_image_width(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  if (!sink.Begin(static_cast<int>(width), static_cast<int>(height))) return ImageDecode::NotAnImage;
  const std::size_t stride = std::size_t{3} * width;
  std::vector<unsigned char> strip(stride * kStripRows);
  png_bytep rows[kStripRows];
  for (png_uint_32 i = 0; i < kStripRows; ++i) rows[i] = strip.data() + stride * i;
  for (png_uint_32 y = 0; y < height; y += kStripRows) {
    const png_uint_32 count = std::min(kStripRows, height - y);
    if (!ReadRows(reader, rows, count) || !sink.Rows(strip.data(), static_cast<int>(count))) {
      return ImageDecode::NotAnImage;
    }
  }
  return ReadEnd(reader) ? ImageDecode::Decoded : ImageDecode::NotAnImage;
}

}  // namespace substitute
