/*
 * Reads the size of a BMP image from its headers, and decodes its pixels to 8-bit RGB with the top
 * row first. Both entry points go through ReadHeader, which settles sizes, depths, masks and the
 * palette's place before other code relies on them. DecodeBmp then turns away sides over
 * kMaxImageSide and hands the header to BmpReader, which either unpacks fixed-length rows or
 * follows run-length codes. The reader's offsets and subtractions depend on the bounds ReadHeader
 * has checked.
 */
#include "sdk/substitute/images/bmp_decode.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <algorithm>

#include "base/numbers/little_endian.h"

namespace substitute {
namespace {

using talvorin::le::GetI32;
using talvorin::le::GetU16;
using talvorin::le::GetU32;

constexpr std::size_t kFileHeaderSize = 14;

// One channel of a bit-field pixel: its mask's place and width.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  static std::optional<Channel> Of(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    // An absent channel stops here, as shifting by the 32 zero bits of an empty mask would be
    // undefined.
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
    // Mask 0x07E0 has shift 5 and 6 bits, and 0x3F equals 0x3F; mask 0x5 has 2 bits, but 5 is not
    // 3, so it is rejected.
    if ((mask >> c.shift) != (std::uint32_t{0xFFFFFFFF} >> (32 - c.bits))) return std::nullopt;  // not one run
    return c;
  }

  // The channel's value scaled to eight bits, rounded.
  unsigned char Of8(std::uint32_t pixel) const {
    // Without this, max would be 0 and the division below would fail.
    if (bits == 0) return 0;
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    const std::uint64_t value = (pixel & mask) >> shift;
    // A 5-bit value of 16 gives (4080 + 15) / 31 = 132. The sum is in 64 bits because a wide mask
    // times 255 overflows 32.
    return static_cast<unsigned char>((value * 255 + max / 2) / max);
  }
};

struct BmpHeader {
  std::size_t dataOffset = 0;
  std::size_t infoSize = 0;
  int width = 0;
  int height = 0;  // always positive; `topDown` says the order
  bool topDown = false;
  unsigned bits = 0;
  unsigned compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
  std::size_t paletteAt = 0;
  std::size_t paletteEntries = 0;
  std::size_t paletteEntryBytes = 4;  // 3 for OS/2's first header
  Channel red, green, blue;
};

std::optional<BmpHeader> ReadHeader(std::span<const unsigned char> bytes) {
  // 26 bytes cover the file header and the shortest info header; the longer forms are checked
  // against their own size below.
  if (bytes.size() < kFileHeaderSize + 12 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  BmpHeader h;
  h.dataOffset = GetU32(&bytes[10]);
  h.infoSize = GetU32(&bytes[14]);
  const unsigned char* info = &bytes[kFileHeaderSize];
  // 64 bits wide, so that negating the lowest 32-bit height does not overflow.
  std::int64_t height = 0;
  if (h.infoSize == 12) {  // OS/2 1.x and Windows 2: 16-bit sizes, three-byte palette entries
    h.width = GetU16(info + 4);
    height = GetU16(info + 6);
    if (GetU16(info + 8) != 1) return std::nullopt;
    h.bits = GetU16(info + 10);
    h.paletteEntryBytes = 3;
  } else if (h.infoSize >= 40 && h.infoSize <= 124 && bytes.size() >= kFileHeaderSize + h.infoSize) {
    const std::int32_t width = GetI32(info + 4);
    if (width <= 0) return std::nullopt;
    // One over the limit is enough for DecodeBmp to answer TooLarge; BmpSize reports this cut
    // value, not the real one.
    h.width = width > kMaxImageSide ? kMaxImageSide + 1 : width;
    height = GetI32(info + 8);
    if (GetU16(info + 12) != 1) return std::nullopt;
    h.bits = GetU16(info + 14);
    h.compression = GetU32(info + 16);
    h.paletteEntries = GetU32(info + 32);
    if (h.infoSize == 64 && h.compression >= 3) return std::nullopt;  // OS/2 2.x's Huffman and RLE24
  } else {
    return std::nullopt;
  }
  if (height < 0) {
    h.topDown = true;
    height = -height;
  }
  if (height == 0 || h.width == 0) return std::nullopt;
  h.height = height > kMaxImageSide ? kMaxImageSide + 1 : static_cast<int>(height);

  // Leaves only depths that the reader's switch handles. Run-length data must be bottom-up, since
  // its decoder counts rows from the bottom.
  switch (h.compression) {
    case 0:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return std::nullopt;
      break;
    case 1:
      if (h.bits != 8 || h.topDown) return std::nullopt;
      break;
    case 2:
      if (h.bits != 4 || h.topDown) return std::nullopt;
      break;
    case 3:
    case 6:
      if (h.bits != 16 && h.bits != 32) return std::nullopt;
      break;
    default:
      return std::nullopt;  // JPEG or PNG inside, or unknown
  }

  // The masks: in the header from its 52-byte form on, else right after the 40-byte header.
  std::size_t after = kFileHeaderSize + h.infoSize;
  if (h.compression == 3 || h.compression == 6) {
    std::size_t masksAt = kFileHeaderSize + 40;
    // Masks behind a 40-byte header push the earliest palette or pixel byte from 54 to 66, or to
    // 70 with alpha.
    if (h.infoSize == 40) after += h.compression == 6 ? 16 : 12;
    if (bytes.size() < masksAt + 12) return std::nullopt;
    const auto red = Channel::Of(GetU32(&bytes[masksAt]));
    const auto green = Channel::Of(GetU32(&bytes[masksAt + 4]));
    const auto blue = Channel::Of(GetU32(&bytes[masksAt + 8]));
    if (!red || !green || !blue) return std::nullopt;
    h.red = *red;
    h.green = *green;
    h.blue = *blue;
  } else if (h.bits == 16) {  // 5-5-5
    h.red = *Channel::Of(0x7C00);
    h.green = *Channel::Of(0x03E0);
    h.blue = *Channel::Of(0x001F);
  }
  if (h.bits <= 8) {
    const std::size_t most = std::size_t{1} << h.bits;
    // Zero stands for a full palette, such as 16 entries at 4 bits; larger counts are cut to what
    // an index can reach.
    if (h.paletteEntries == 0 || h.paletteEntries > most) h.paletteEntries = most;
    h.paletteAt = after;
    // A palette cut short by where the pixels start keeps the entries that are there.
    const std::size_t end = std::min(h.dataOffset, bytes.size());
    // With the palette at 54, pixels at 854 and four-byte entries, 200 fit, so a 256-entry palette
    // shrinks to 200.
    const std::size_t fit = end > after ? (end - after) / h.paletteEntryBytes : 0;
    h.paletteEntries = std::min(h.paletteEntries, fit);
    if (h.paletteEntries == 0) return std::nullopt;
  }
  // Keeps the pixel start inside the data, so the reader's size minus offset cannot wrap, and
  // behind the headers and masks.
  if (h.dataOffset >= bytes.size() || h.dataOffset < after) return std::nullopt;
  return h;
}

class BmpReader {
 public:
  BmpReader(const BmpHeader& h, std::span<const unsigned char> bytes) : h_(h), bytes_(bytes) {}

  ImageDecode Decode(RgbImage& out) {
    out.width = h_.width;
    out.height = h_.height;
    const std::size_t width = std::size_t(h_.width);
    const std::size_t height = std::size_t(h_.height);
    if (h_.compression == 1 || h_.compression == 2) return DecodeRunLength(out);
    // Rows are padded to four bytes: 3 pixels of 24 bits take 9 bytes, stored as (72 + 31) / 32 *
    // 4 = 12.
    const std::size_t stride = (width * h_.bits + 31) / 32 * 4;
    const std::size_t data = bytes_.size() - h_.dataOffset;
    // Every row must be there, but the last may lack its padding.
    const std::size_t lastRow = (width * h_.bits + 7) / 8;
    // Two such rows need 12 + 9 = 21 bytes; with 20, (20 - 9) / 12 = 0 is less than 1. Testing
    // lastRow first keeps the subtraction from wrapping. A file that is too short fails before the
    // pixels are allocated.
    if (data < lastRow || (data - lastRow) / stride < height - 1) return ImageDecode::NotAnImage;
    out.pixels.assign(3 * width * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
      const unsigned char* row = bytes_.data() + h_.dataOffset + y * stride;
      // Bottom-up files store the lowest row first, so file row 0 goes to output row height - 1.
      unsigned char* rgb = out.pixels.data() + 3 * width * (h_.topDown ? y : height - 1 - y);
      for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        switch (h_.bits) {
          case 1:
          case 4:
          case 8: {
            const std::size_t bit = x * h_.bits;
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1
            // by 0.
            const unsigned index = (row[bit / 8] >> (8 - h_.bits - bit % 8)) & ((1u << h_.bits) - 1);
            if (!FromPalette(index, rgb)) return ImageDecode::NotAnImage;
            break;
          }
          case 16:
            FromMasks(GetU16(row + 2 * x), rgb);
            break;
          case 24:
            // The file stores blue, green, red; the output wants red first.
            rgb[0] = row[3 * x + 2];
            rgb[1] = row[3 * x + 1];
            rgb[2] = row[3 * x];
            break;
          default:  // 32
            if (h_.compression == 0) {
              rgb[0] = row[4 * x + 2];
              rgb[1] = row[4 * x + 1];
              rgb[2] = row[4 * x];
            } else {
              FromMasks(GetU32(row + 4 * x), rgb);
            }
            break;
        }
      }
    }
    return ImageDecode::Decoded;
  }

 private:
  bool FromPalette(unsigned index, unsigned char* rgb) const {
    if (index >= h_.paletteEntries) return false;  // past the palette: a damaged file
    const unsigned char* entry = bytes_.data() + h_.paletteAt + index * h_.paletteEntryBytes;
    rgb[0] = entry[2];
    rgb[1] = entry[1];
    rgb[2] = entry[0];
    return true;
  }

  void FromMasks(std::uint32_t pixel, unsigned char* rgb) const {
    rgb[0] = h_.red.Of8(pixel);
    rgb[1] = h_.green.Of8(pixel);
    rgb[2] = h_.blue.Of8(pixel);
  }

  // RLE8 and RLE4, bottom-up: runs, literal stretches, line ends, jumps and the end. Pixels that no
  // code sets keep the palette's first colour.
  ImageDecode DecodeRunLength(RgbImage& out) {
    const std::size_t width = std::size_t(h_.width);
    const std::size_t height = std::size_t(h_.height);
    out.pixels.resize(3 * width * height);
    unsigned char first[3];
    (void)FromPalette(0, first);  // the header keeps at least one entry
    for (std::size_t i = 0; i < out.pixels.size(); i += 3) std::copy(first, first + 3, out.pixels.begin() + i);
    std::size_t x = 0;
    std::size_t y = 0;  // counted from the bottom
    std::size_t at = h_.dataOffset;
    const bool four = h_.compression == 2;
    // Sets one pixel and steps right. A pixel outside the image is dropped without looking up its
    // index, so false means only an index past the palette.
    const auto put = [&](unsigned index) {
      const bool inside = x < width && y < height;
      const bool known = !inside || FromPalette(index, out.pixels.data() + 3 * ((height - 1 - y) * width + x));
      ++x;
      return known;
    };
    for (;;) {
      // Each advance of `at` is checked against the bytes left, so this subtraction cannot wrap.
      if (bytes_.size() - at < 2) return ImageDecode::NotAnImage;  // no end-of-bitmap code
      const unsigned count = bytes_[at];
      const unsigned value = bytes_[at + 1];
      at += 2;
      if (count > 0) {  // a run: one index, or two alternating for RLE4
        if (x + count > width) return ImageDecode::NotAnImage;
        for (unsigned k = 0; k < count; ++k) {
          // For RLE4, count 5 with value 0x1A gives the indices 1, 10, 1, 10, 1.
          if (!put(four ? (k % 2 == 0 ? value >> 4 : value & 15u) : value)) return ImageDecode::NotAnImage;
        }
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++y;
        // y may equal height, since the top row can have its own line end before the end-of-bitmap
        // code.
        if (y > height) return ImageDecode::NotAnImage;
      } else if (value == 1) {  // end of bitmap
        return ImageDecode::Decoded;
      } else if (value == 2) {  // jump right and up
        if (bytes_.size() - at < 2) return ImageDecode::NotAnImage;
        x += bytes_[at];
        y += bytes_[at + 1];
        at += 2;
        if (x > width || y > height) return ImageDecode::NotAnImage;
      } else {  // `value` indices as they are, padded to a 16-bit boundary
        // Five RLE4 indices fill 3 bytes and are padded to 4; three RLE8 indices also take 3,
        // padded to 4.
        const std::size_t length = four ? (value + 1) / 2 : value;
        const std::size_t padded = (length + 1) / 2 * 2;
        if (bytes_.size() - at < padded || x + value > width) return ImageDecode::NotAnImage;
        for (unsigned k = 0; k < value; ++k) {
          const unsigned byte = bytes_[at + (four ? k / 2 : k)];
          if (!put(four ? (k % 2 == 0 ? byte >> 4 : byte & 15u) : byte)) return ImageDecode::NotAnImage;
        }
        at += padded;
      }
    }
  }

  // Held by reference, so the header must outlive the reader, as it does in DecodeBmp.
  const BmpHeader& h_;
  std::span<const unsigned char> bytes_;
};

}  // namespace

std::optional<ImageSize> BmpSize(std::span<const unsigned char> bytes) {
  const auto h = ReadHeader(bytes);
  if (!h) return std::nullopt;
  return ImageSize{h->width, h->height};
}

ImageDecode DecodeBmp(std::span<const unsigned char> bytes, RgbImage& out) {
  const auto h = ReadHeader(bytes);
  if (!h) return ImageDecode::NotAnImage;
  // Tested before the reader runs, so no pixel memory is asked for on behalf of an oversized
  // image.
  if (h->width > kMaxImageSide || h->height > kMaxImageSide) return ImageDecode::TooLarge;
  BmpReader reader(*h, bytes);
  const ImageDecode decoded = reader.Decode(out);
  // A decode that fails midway has already set the size and perhaps some pixels; the caller gets
  // an empty image instead.
  if (decoded != ImageDecode::Decoded) out = RgbImage{};
  return decoded;
}

}  // namespace substitute
