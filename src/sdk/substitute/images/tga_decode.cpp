/*
 * Turns the bytes of a TGA file into 8-bit RGB rows, top to bottom and left to right. ReadHeader
 * gates all three public functions, so later code can rely on a non-zero size and a known pixel
 * depth. DecodeTga applies the side limit and gives the header to a TgaReader, which finds the
 * colour map and pixels behind it, checks their length and walks the pixels in file order, with
 * Put placing each one.
 */
#include "sdk/substitute/images/tga_decode.h"

#include <cstdint>

#include "base/numbers/little_endian.h"

namespace substitute {
namespace {

using talvorin::le::GetU16;

constexpr std::size_t kHeaderSize = 18;

struct TgaHeader {
  unsigned idLength = 0;
  unsigned mapType = 0;
  unsigned imageType = 0;
  unsigned mapFirst = 0;
  unsigned mapLength = 0;
  unsigned mapEntryBits = 0;
  int width = 0;
  int height = 0;
  unsigned pixelBits = 0;
  bool topDown = false;
  bool rightToLeft = false;

  bool RunLength() const { return imageType >= 9; }
  // The run-length types are the plain ones plus 8, so the low two bits agree: 10 & 3 is 2, as for
  // type 2. This holds only for the six types ReadHeader lets through.
  unsigned Kind() const { return imageType & 3u; }  // 1 colour-mapped, 2 true colour, 3 grey
};

std::optional<TgaHeader> ReadHeader(std::span<const unsigned char> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  TgaHeader h;
  h.idLength = bytes[0];
  h.mapType = bytes[1];
  h.imageType = bytes[2];
  h.mapFirst = GetU16(&bytes[3]);
  h.mapLength = GetU16(&bytes[5]);
  h.mapEntryBits = bytes[7];
  // Bytes 8 to 11 are passed over: they give the image's position on a screen, which does not
  // alter its pixels.
  h.width = GetU16(&bytes[12]);
  h.height = GetU16(&bytes[14]);
  h.pixelBits = bytes[16];
  h.topDown = (bytes[17] & 0x20) != 0;
  h.rightToLeft = (bytes[17] & 0x10) != 0;
  const unsigned type = h.imageType;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return std::nullopt;
  if (h.mapType > 1 || h.width == 0 || h.height == 0) return std::nullopt;
  const auto entryBitsKnown = [](unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; };
  switch (h.Kind()) {
    case 1:
      if (h.mapType != 1 || (h.pixelBits != 8 && h.pixelBits != 16) || !entryBitsKnown(h.mapEntryBits)) {
        return std::nullopt;
      }
      break;
    case 2:
      if (!entryBitsKnown(h.pixelBits)) return std::nullopt;
      break;
    default:
      if (h.pixelBits != 8 && h.pixelBits != 16) return std::nullopt;
      break;
  }
  // A map that true colour or grey carries anyway is skipped; its entries must still be sizable.
  if (h.mapType == 1 && !entryBitsKnown(h.mapEntryBits)) return std::nullopt;
  return h;
}

// One pixel's bytes as RGB; `bits` is 15, 16, 24 or 32 (BGR order, A1R5G5B5 for 15 and 16).
void TrueColour(const unsigned char* p, unsigned bits, unsigned char* rgb) {
  // The top bit of a two-byte pixel is masked away, and the fourth byte of a 32-bit one is not
  // read: alpha is dropped.
  if (bits <= 16) {
    const unsigned v = GetU16(p);
    // Five bits to eight: the high bits repeated below, so 31 becomes 255.
    const auto five = [](unsigned c) { return static_cast<unsigned char>(c << 3 | c >> 2); };
    rgb[0] = five(v >> 10 & 31u);
    rgb[1] = five(v >> 5 & 31u);
    rgb[2] = five(v & 31u);
    return;
  }
  rgb[0] = p[2];
  rgb[1] = p[1];
  rgb[2] = p[0];
}

// Holds the header by reference and the bytes as a view, so both must outlive it. Decode sets map_
// before Put looks anything up in it.
class TgaReader {
 public:
  TgaReader(const TgaHeader& h, std::span<const unsigned char> bytes) : h_(h), bytes_(bytes) {}

  ImageDecode Decode(RgbImage& out) {
    std::size_t at = kHeaderSize + h_.idLength;
    const std::size_t entryBytes = (h_.mapEntryBits + 7) / 8;
    const std::size_t mapBytes = h_.mapType == 1 ? std::size_t{h_.mapLength} * entryBytes : 0;
    // The first test keeps the subtraction in the second from wrapping.
    if (bytes_.size() < at || bytes_.size() - at < mapBytes) return ImageDecode::NotAnImage;
    map_ = bytes_.subspan(at, mapBytes);
    at += mapBytes;
    at_ = at;
    pixelBytes_ = (h_.pixelBits + 7) / 8;
    // The whole image must be there before a pixel is made; a run-length packet gives at most 128.
    const std::size_t count = std::size_t(h_.width) * std::size_t(h_.height);
    // For run-length data this is only the least it could take: 300 pixels of 24 bits need at
    // least 3 packets of 4 bytes, 12 in all. The loop therefore checks each packet again.
    const std::size_t need = h_.RunLength() ? (count + 127) / 128 * (1 + pixelBytes_) : count * pixelBytes_;
    if (bytes_.size() - at_ < need) return ImageDecode::NotAnImage;
    out.width = h_.width;
    out.height = h_.height;
    out.pixels.assign(3 * count, 0);
    for (std::size_t i = 0; i < count;) {
      if (!h_.RunLength()) {
        if (!Put(i++, bytes_.data() + at_, out)) return ImageDecode::NotAnImage;
        at_ += pixelBytes_;
        continue;
      }
      // A packet: a run of one pixel repeated, or raw pixels; it may run on past a row's end.
      if (at_ >= bytes_.size()) return ImageDecode::NotAnImage;
      const unsigned packet = bytes_[at_++];
      const std::size_t length = (packet & 0x7Fu) + 1;
      // A packet claiming more pixels than are left fails the image, which keeps Put inside
      // out.pixels.
      if (length > count - i) return ImageDecode::NotAnImage;
      const bool run = (packet & 0x80u) != 0;
      const std::size_t need = run ? pixelBytes_ : length * pixelBytes_;
      if (bytes_.size() - at_ < need) return ImageDecode::NotAnImage;
      for (std::size_t k = 0; k < length; ++k) {
        if (!Put(i++, bytes_.data() + at_ + (run ? 0 : k * pixelBytes_), out)) return ImageDecode::NotAnImage;
      }
      at_ += need;
    }
    return ImageDecode::Decoded;
  }

 private:
  // Pixel number `i` in the file's order, placed top to bottom and left to right.
  bool Put(std::size_t i, const unsigned char* p, RgbImage& out) const {
    const std::size_t width = std::size_t(h_.width);
    std::size_t row = i / width;
    std::size_t column = i % width;
    // In a bottom-up file 4 wide and 3 high, pixel 1 is in file row 0, which becomes row 2, so it
    // lands at byte 3 * (2 * 4 + 1) = 27.
    if (!h_.topDown) row = std::size_t(h_.height) - 1 - row;
    if (h_.rightToLeft) column = width - 1 - column;
    unsigned char* rgb = out.pixels.data() + 3 * (row * width + column);
    switch (h_.Kind()) {
      case 1: {
        const unsigned index = h_.pixelBits == 8 ? p[0] : GetU16(p);
        // The lower bound comes first because the unsigned subtraction would wrap. With mapFirst
        // 16 and mapLength 4, index 18 takes entry 2 and index 20 is refused.
        if (index < h_.mapFirst || index - h_.mapFirst >= h_.mapLength) return false;  // no such entry
        TrueColour(map_.data() + (index - h_.mapFirst) * ((h_.mapEntryBits + 7) / 8), h_.mapEntryBits, rgb);
        return true;
      }
      case 2:
        TrueColour(p, h_.pixelBits, rgb);
        return true;
      default:
        rgb[0] = rgb[1] = rgb[2] = p[0];  // grey; a 16-bit pixel's second byte is its alpha
        return true;
    }
  }

  const TgaHeader& h_;
  std::span<const unsigned char> bytes_;
  std::span<const unsigned char> map_;
  std::size_t at_ = 0;
  std::size_t pixelBytes_ = 0;
};

}  // namespace

bool LooksLikeTga(std::span<const unsigned char> bytes) { return ReadHeader(bytes).has_value(); }

std::optional<ImageSize> TgaSize(std::span<const unsigned char> bytes) {
  const auto h = ReadHeader(bytes);
  if (!h) return std::nullopt;
  return ImageSize{h->width, h->height};
}

ImageDecode DecodeTga(std::span<const unsigned char> bytes, RgbImage& out) {
  const auto h = ReadHeader(bytes);
  if (!h) return ImageDecode::NotAnImage;
  if (h->width > kMaxImageSide || h->height > kMaxImageSide) return ImageDecode::TooLarge;
  TgaReader reader(*h, bytes);
  const ImageDecode decoded = reader.Decode(out);
  // Decode can fail with part of the image already written, at a bad map index for instance; the
  // caller gets an empty image instead.
  if (decoded != ImageDecode::Decoded) out = RgbImage{};
  return decoded;
}

}  // namespace substitute
