// BMP: every pixel size, bit-field masks, run-length coding, both row orders and the OS/2 header
// decode to the same image; damaged and lying files are refused. The files are put together here
// byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rgb_pixels.h"
#include "sdk/substitute/images/image_codec.h"

// The cases name only the fields of a layout that differ from a plain 24-bit file.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace substitute {
namespace {

using Bytes = std::vector<unsigned char>;
using test::Rgb;

// The image of most cases, top row first: 3 x 2.
const std::vector<Rgb> kImage = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {132, 132, 132}};

// Appends the low byte first, as BMP stores its numbers. Bits above the lowest sixteen are dropped
// by the casts.
void U16(Bytes& out, unsigned v) { out.insert(out.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}); }
// The low half goes first, so the four bytes come out little-endian: a height of -2 arrives as
// 0xFFFFFFFE and is written FE FF FF FF.
void U32(Bytes& out, std::uint32_t v) {
  U16(out, v & 0xFFFF);
  U16(out, v >> 16);
}

// The defaults describe a plain 24-bit file of 3 x 2. The cases use designated initializers, which
// must follow declaration order, so moving a field here stops them from compiling.
struct Layout {
  // 12 picks the OS/2 header, 40 the common one; a larger value also puts the masks inside the
  // header and must leave room for them, so at least 52.
  unsigned infoSize = 40;
  int width = 3;
  int height = 2;  // negative: top down
  unsigned bits = 24;
  unsigned compression = 0;
  std::vector<Rgb> palette;
  // Either empty or three entries: a header above 40 bytes reads indices 0 to 2 once the list is
  // not empty.
  std::vector<std::uint32_t> masks;  // red, green, blue
};

// A whole file: headers, masks and palette where the layout has them, then `pixels` as given.
Bytes Bmp(const Layout& l, const Bytes& pixels) {
  Bytes info;
  // The OS/2 header has 16-bit sizes and no fields for compression, masks or a colour count, so
  // those parts of the layout go unwritten here.
  if (l.infoSize == 12) {
    U32(info, 12);
    U16(info, static_cast<unsigned>(l.width));
    U16(info, static_cast<unsigned>(l.height));
    U16(info, 1);
    U16(info, l.bits);
  } else {
    U32(info, l.infoSize);
    U32(info, static_cast<std::uint32_t>(l.width));
    U32(info, static_cast<std::uint32_t>(l.height));
    U16(info, 1);
    U16(info, l.bits);
    U32(info, l.compression);
    U32(info, 0);
    U32(info, 2835);
    U32(info, 2835);
    // The colour count tells the decoder where the palette ends. With a one-colour palette it says
    // 1, which is what makes index 1 an error in the refused cases.
    U32(info, static_cast<std::uint32_t>(l.palette.size()));
    U32(info, 0);
    // Masks stand in the header from its 52-byte form on, else after it.
    if (l.infoSize > 40) {
      for (std::size_t k = 0; k < 3; ++k) U32(info, l.masks.empty() ? 0 : l.masks[k]);
      // Fills the rest of the longer header with zeros: 40 bytes of fields and 12 of masks leave
      // 72 zero bytes in a 124-byte header.
      info.resize(l.infoSize, 0);
    } else {
      // These masks are counted in `info`, so the pixel offset computed below moves past them: 14
      // + 40 + 12 = 66.
      for (std::uint32_t mask : l.masks) U32(info, mask);
    }
  }
  // Palette entries are stored blue, green, red. They take four bytes with a zero at the end, but
  // three under the OS/2 header, and a decoder that mixes up the two reads shifted colours.
  for (const Rgb& c : l.palette) {
    info.insert(info.end(), {c.b, c.g, c.r});
    if (l.infoSize != 12) info.push_back(0);
  }
  Bytes file{'B', 'M'};
  // 14 is the length of the file header itself: two signature bytes and three 32-bit fields. The
  // plain 3 x 2 file is 14 + 40 + 24 = 78 bytes long.
  U32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
  U32(file, 0);
  // The offset of the pixels, at byte 10 of the file: 54 for the plain case. The refusal test
  // overwrites its low byte.
  U32(file, static_cast<std::uint32_t>(14 + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// Rows of `kImage` in file order (bottom up unless `topDown`), each padded to four bytes.
template <typename Put>
Bytes Rows(bool topDown, Put put) {
  Bytes out;
  for (int r = 0; r < 2; ++r) {
    // Padding is measured from the start of each row. Three 24-bit pixels take 9 bytes and get 3
    // more; three 8-bit indices get 1.
    const std::size_t start = out.size();
    // `put` receives the row's number in the image, counted from the top, and appends its unpadded
    // bytes. Bottom up, the first row written is image row 1.
    put(out, topDown ? r : 1 - r);
    while ((out.size() - start) % 4 != 0) out.push_back(0);
  }
  return out;
}

struct BmpCase {
  std::string name;
  Bytes file;
  std::vector<Rgb> expected;  // top row first
};

// The run-length cases give their codes directly instead of going through `Rows`. A pair with a
// count above zero is a run; 0,0 ends a row, 0,1 ends the image, and 0 with 3 or more starts that
// many literal indices, padded to an even number of bytes. 0,2 is a jump: in {0,2, 2,1, 1,5, 0,1}
// it goes two right and one row up from the bottom left, so colour 5 lands at the top right. The
// plain 24-bit case must stay first, because the refusal test damages its file.
std::vector<BmpCase> Cases() {
  std::vector<BmpCase> cases;
  const auto bgr = [](Bytes& o, int row) {
    for (int x = 0; x < 3; ++x) o.insert(o.end(), {kImage[row * 3 + x].b, kImage[row * 3 + x].g, kImage[row * 3 + x].r});
  };
  cases.push_back({"24 bits, bottom up", Bmp({}, Rows(false, bgr)), kImage});
  cases.push_back({"24 bits, OS/2 header", Bmp({.infoSize = 12}, Rows(false, bgr)), kImage});
  // A negative height means the top row is stored first. The fourth byte of each pixel is filler,
  // and rows of 12 bytes need no padding.
  cases.push_back({"32 bits, top down", Bmp({.height = -2, .bits = 32}, Rows(true, [](Bytes& o, int row) {
                     for (int x = 0; x < 3; ++x) {
                       const Rgb& c = kImage[row * 3 + x];
                       o.insert(o.end(), {c.b, c.g, c.r, 0});
                     }
                   })), kImage});
  // The palette is the image itself, so each pixel's index is its position: the bottom row is 3,
  // 4, 5.
  cases.push_back({"8 bits, palette", Bmp({.bits = 8, .palette = kImage}, Rows(false, [](Bytes& o, int row) {
                     for (int x = 0; x < 3; ++x) o.push_back(static_cast<unsigned char>(row * 3 + x));
                   })), kImage});
  cases.push_back({"4 bits, palette", Bmp({.bits = 4, .palette = kImage}, Rows(false, [](Bytes& o, int row) {
                     const int i = row * 3;
                     // The left pixel sits in the high four bits. For the bottom row i is 3, which
                     // gives 0x34 and 0x50, the last four bits being unused.
                     o.insert(o.end(), {static_cast<unsigned char>(i << 4 | (i + 1)), static_cast<unsigned char>((i + 2) << 4)});
                   })), kImage});
  const std::vector<Rgb> two = {{10, 20, 30}, {200, 100, 50}};
  cases.push_back({"1 bit, palette", Bmp({.bits = 1, .palette = two}, Rows(false, [](Bytes& o, int row) {
                     // The leftmost pixel is the highest bit, so 0xA0 starts with 1 0 1 and the
                     // five low bits are ignored.
                     o.push_back(row == 0 ? 0xA0 : 0x40);  // 1 0 1, then 0 1 0
                   })), {two[1], two[0], two[1], two[0], two[1], two[0]}});
  cases.push_back({"16 bits, 5-5-5", Bmp({.bits = 16}, Rows(false, [](Bytes& o, int row) {
                     for (int x = 0; x < 3; ++x) {
                       const Rgb& c = kImage[row * 3 + x];
                       // Dropping three bits loses nothing visible for this image: 255 becomes 31
                       // and scales back to 255, and 132 becomes 16, which scales back to 132.
                       U16(o, static_cast<unsigned>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)));
                     }
                   })), kImage});
  // 5-6-5 masks: 16 of 31 is 132, 32 of 63 is 130.
  cases.push_back({"16 bits, 5-6-5 masks", Bmp({.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}},
                   Rows(false, [](Bytes& o, int row) {
                     U16(o, row == 0 ? 0xF800 : 0x07E0);
                     U16(o, row == 0 ? 0x001F : 0xFFFF);
                     // 0x8410 splits into 16, 32 and 16, hence the expected {132, 130, 132}: green
                     // has six bits and rounds differently.
                     U16(o, row == 0 ? 0x8410 : 0x0000);
                   })), {{255, 0, 0}, {0, 0, 255}, {132, 130, 132}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}}});
  cases.push_back({"32 bits, masks in a version 5 header",
                   Bmp({.infoSize = 124, .height = -2, .bits = 32, .compression = 3,
                        .masks = {0x0000FF00, 0x00FF0000, 0xFF000000}},
                       Rows(true, [](Bytes& o, int row) {
                         for (int x = 0; x < 3; ++x) {
                           const Rgb& c = kImage[row * 3 + x];
                           // The pixel is read as a little-endian number, so red lies in bits 8 to
                           // 15, as its mask says. 0x55 falls outside all three masks and must not
                           // reach the result.
                           o.insert(o.end(), {0x55, c.r, c.g, c.b});
                         }
                       })), kImage});
  // RLE8: the bottom row a run of index 4, the top row three indices as they are; then the end.
  cases.push_back({"RLE8", Bmp({.bits = 8, .compression = 1, .palette = kImage},
                               {3, 4, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}),
                   {kImage[0], kImage[1], kImage[2], kImage[4], kImage[4], kImage[4]}});
  // RLE4: the bottom row a run alternating 1 and 2, the top row indices 3, 4, 5.
  cases.push_back({"RLE4", Bmp({.bits = 4, .compression = 2, .palette = kImage},
                               {3, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}),
                   {kImage[3], kImage[4], kImage[5], kImage[1], kImage[2], kImage[1]}});
  // A jump over most of the image: what no code sets keeps the palette's first colour.
  cases.push_back({"RLE8 with a jump", Bmp({.bits = 8, .compression = 1, .palette = kImage},
                                           {0, 2, 2, 1, 1, 5, 0, 1}),
                   {kImage[0], kImage[0], kImage[5], kImage[0], kImage[0], kImage[0]}});
  return cases;
}

TEST(BmpDecode, EveryPixelSizeMaskAndCoding) {
  for (const BmpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageTypeOf(c.file), ImageType::Bmp);
    const auto size = ReadImageSize(c.file);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 3);
    // The height is reported as 2 for the top-down files too, whose header says -2.
    EXPECT_EQ(size->height, 2);
    RgbImage image;
    ASSERT_EQ(DecodeImage(c.file, image), ImageDecode::Decoded);
    EXPECT_EQ(image.pixels, test::Flat(c.expected));
  }
}

TEST(BmpDecode, DamagedAndLyingFilesAreRefused) {
  const Bytes good = Cases()[0].file;
  Bytes pastEnd = good;
  // The offset goes from 54 to 240, while the file has 78 bytes.
  pastEnd[10] = 0xF0;  // the pixels start past the file's end
  struct Refused {
    const char* name;
    Bytes file;
    ImageDecode expected;
  };
  // Sizes are judged before rows: 16385 wide is TooLarge, whereas 16384 square is within the limit
  // and fails for its missing rows instead. In the patched files, byte 14 is the low byte of the
  // header size and byte 26 that of the plane count (14 + 12).
  const Refused cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 30), ImageDecode::NotAnImage},
      {"rows cut short", Bytes(good.begin(), good.end() - 8), ImageDecode::NotAnImage},
      {"pixels past the end", pastEnd, ImageDecode::NotAnImage},
      {"RLE without its end", Bmp({.bits = 8, .compression = 1, .palette = kImage}, {3, 4, 0, 0}), ImageDecode::NotAnImage},
      {"RLE run past the row", Bmp({.bits = 8, .compression = 1, .palette = kImage}, {4, 4, 0, 1}), ImageDecode::NotAnImage},
      {"RLE jump past the image", Bmp({.bits = 8, .compression = 1, .palette = kImage}, {0, 2, 9, 0, 0, 1}),
       ImageDecode::NotAnImage},
      {"RLE literal past the bytes", Bmp({.bits = 8, .compression = 1, .palette = kImage}, {0, 3, 1}),
       ImageDecode::NotAnImage},
      {"RLE top down", Bmp({.height = -2, .bits = 8, .compression = 1, .palette = kImage}, {0, 1}),
       ImageDecode::NotAnImage},
      {"an index past the palette", Bmp({.bits = 8, .palette = {kImage[0]}}, Rows(false, [](Bytes& o, int) {
         o.insert(o.end(), {0, 0, 1});
       })), ImageDecode::NotAnImage},
      {"masks that are not one run", Bmp({.bits = 16, .compression = 3, .masks = {0xF00F, 0x0FF0, 0}}, Bytes(16, 0)),
       ImageDecode::NotAnImage},
      {"JPEG inside", Bmp({.compression = 4}, Bytes(24, 0)), ImageDecode::NotAnImage},
      {"two planes", [] { Bytes b = Bmp({}, Bytes(24, 0)); b[26] = 2; return b; }(), ImageDecode::NotAnImage},
      {"an unknown header size", [] { Bytes b = Bmp({}, Bytes(24, 0)); b[14] = 41; return b; }(), ImageDecode::NotAnImage},
      {"no width", Bmp({.width = 0}, Bytes(24, 0)), ImageDecode::NotAnImage},
      {"16385 wide", Bmp({.width = 16385}, Bytes(24, 0)), ImageDecode::TooLarge},
      {"-2^31 high", Bmp({.height = INT32_MIN}, Bytes(24, 0)), ImageDecode::TooLarge},
      {"16384 square, no rows", Bmp({.width = 16384, .height = 16384}, Bytes(24, 0)), ImageDecode::NotAnImage},
  };
  for (const Refused& c : cases) {
    RgbImage image;
    EXPECT_EQ(DecodeImage(c.file, image), c.expected) << c.name;
    // A refusal must leave no pixels behind, even where the damage shows up after some rows could
    // be read, as with the rows cut short.
    EXPECT_TRUE(image.pixels.empty()) << c.name;
  }
}

}  // namespace
}  // namespace substitute
