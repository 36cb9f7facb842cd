// Texture images in and out: JPEG read and written by libjpeg-turbo, PNG read by libpng, GIF by
// giflib, all hardened against hostile files, and TGA and BMP read by small decoders of our own;
// all fuzzed here. Other image types are not read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"

namespace substitute {

// Images wider or taller than this are not decoded: a few kilobytes of compressed data can ask
// for gigabytes of pixels, and no texture of a model needs more.
constexpr int kMaxImageSide = talvorin::limits::kMaxImageSide;

enum class ImageType {
  Jpeg,
  Png,
  Tga,
  Bmp,
  Gif,     ///< its first frame
  Unread,  ///< an image type that is known but not read (TIFF, WebP, ...)
  Unknown,  ///< no image at all, as far as its first bytes tell
};

// The type by the leading bytes; TGA, which has no signature, by `extension` (".tga", as
// LowerExtension gives it) and a header that makes sense.
[[nodiscard]] ImageType ImageTypeOf(std::span<const unsigned char> bytes, std::string_view extension = {});

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The size its header gives, without decoding the pixels; nothing when the header is not one of
// an image type that is read. Without a type, the type is told by the leading bytes.
[[nodiscard]] std::optional<ImageSize> ReadImageSize(std::span<const unsigned char> bytes);
[[nodiscard]] std::optional<ImageSize> ReadImageSize(std::span<const unsigned char> bytes, ImageType type);

// 8-bit RGB pixels, row after row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

enum class ImageDecode {
  Decoded,
  NotAnImage,  ///< not an image of a type that is read, or its data is damaged or ends early
  TooLarge,    ///< a side over kMaxImageSide: not decoded at all
};

// Decodes a JPEG, PNG, TGA, BMP or GIF image (a GIF's first frame); any alpha channel is dropped,
// grey and colour maps are
// spread to RGB, 16-bit samples keep their high byte. A warning of the decoder (data ending early,
// say) fails it: half an image is no image.
[[nodiscard]] ImageDecode DecodeImage(std::span<const unsigned char> bytes, RgbImage& out);
[[nodiscard]] ImageDecode DecodeImage(std::span<const unsigned char> bytes, ImageType type, RgbImage& out);

// A JPEG file that a texture file may be as it stands: baseline (sequential, 8-bit, Huffman
// coded), in YCbCr or grey. Any TALVORIN reader of JPEG reads those, and writing the bytes as they
// are costs no time and no generation of quality. (Whether its data is whole is CheckJpeg's to
// say.)
[[nodiscard]] bool IsPlainJpeg(std::span<const unsigned char> bytes);

// Where a JPEG image ends: the length up to its end-of-image marker, past the data of its scans.
// Bytes after it (a phone's appended video, a gigabyte of zeros) are no part of the image; the
// whole length where no end is found.
[[nodiscard]] std::size_t JpegLength(std::span<const unsigned char> bytes);

// Whether a JPEG file's data decodes whole, as DecodeImage would tell, without keeping its pixels:
// every coefficient is read, but the image is made at an eighth of its size.
[[nodiscard]] ImageDecode CheckJpeg(std::span<const unsigned char> bytes);

// Where an image's rows go as they are decoded: Begin once with its size, then Rows with 8-bit RGB
// rows, top to bottom, a strip at a time. False stops the decoding.
class RowSink {
 public:
  virtual ~RowSink() = default;
  [[nodiscard]] virtual bool Begin(int width, int height) = 0;
  [[nodiscard]] virtual bool Rows(const unsigned char* rows, int count) = 0;
};

// Decodes as DecodeImage does, handing the rows to `sink` a strip at a time: a JPEG, or a PNG that
// is not interlaced, is never held whole (other images are decoded whole, then handed over). NotAnImage
// also when the sink stopped it; the sink knows whether it did.
[[nodiscard]] ImageDecode DecodeImageRows(std::span<const unsigned char> bytes, ImageType type, RowSink& sink);

// Hands an image decoded whole to `sink`: Decoded, or NotAnImage when the sink stopped it.
[[nodiscard]] ImageDecode HandOver(const RgbImage& image, RowSink& sink);

// The quality and chroma of every texture file: 95, with no chroma subsampling (4:4:4).
constexpr int kJpegQuality = 95;

// The image as a baseline JPEG file; nothing when the encoder fails.
[[nodiscard]] std::optional<std::string> EncodeJpeg(const RgbImage& image);

}  // namespace substitute
