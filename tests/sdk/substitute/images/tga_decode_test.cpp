// TGA: every kind of pixel, both codings and both origins decode to the same image; damaged and
// lying files are refused. The files are put together here byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rgb_pixels.h"
#include "sdk/substitute/images/image_codec.h"

namespace substitute {
namespace {

using Bytes = std::vector<unsigned char>;
using test::Rgb;

// The image every case holds, top row first: 3 x 2, colours that survive five bits a channel.
const Rgb kImage[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {132, 132, 132}};

// Builds the 18 bytes that start a TGA file. Bytes not set here stay zero, among them byte 0, the
// length of an optional ID field, so the colour map or the pixels must follow directly at byte 18.
// Nothing is checked, which lets the refusal cases state sizes the file does not hold.
Bytes Header(int type, int mapFirst, int mapLength, int mapBits, int width, int height, int bits, int descriptor) {
  // Low byte first, as TGA stores its numbers: 16385 (0x4001) becomes 0x01, 0x40.
  const auto u16 = [](int v) { return std::pair<unsigned char, unsigned char>(v & 0xFF, (v >> 8) & 0xFF); };
  Bytes h(18, 0);
  // The colour map flag follows from the length, so a colour-mapped type with mapLength 0 also
  // says that it has no map.
  h[1] = mapLength > 0 ? 1 : 0;
  h[2] = static_cast<unsigned char>(type);
  std::tie(h[3], h[4]) = u16(mapFirst);
  std::tie(h[5], h[6]) = u16(mapLength);
  h[7] = static_cast<unsigned char>(mapBits);
  std::tie(h[12], h[13]) = u16(width);
  std::tie(h[14], h[15]) = u16(height);
  h[16] = static_cast<unsigned char>(bits);
  // Bit 0x20 puts the top row first, bit 0x10 runs rows right to left, and the low four bits count
  // alpha bits: 0x28 is top down with 8 of them.
  h[17] = static_cast<unsigned char>(descriptor);
  return h;
}

void Bgr(Bytes& out, Rgb c) { out.insert(out.end(), {c.b, c.g, c.r}); }
// The alpha of 0x80 must not reach the result: the expected colours are the same as without alpha,
// neither blended nor scaled.
void Bgra(Bytes& out, Rgb c) { out.insert(out.end(), {c.b, c.g, c.r, 0x80}); }
void Arrrrrgggggbbbbb(Bytes& out, Rgb c) {
  // One attribute bit, then five bits each of red, green and blue. Grey 132 becomes 16 in each
  // channel, so v is 0xC210, stored as 0x10, 0xC2; widening 16 back to eight bits as 16 << 3 | 16
  // >> 2 gives 132 again.
  const unsigned v = 0x8000u | (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
  out.insert(out.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
}

// The pixels in file order: rows bottom up unless `topDown`, right to left when `rightToLeft`.
template <typename Put>
Bytes Pixels(bool topDown, bool rightToLeft, Put put) {
  // `put` gets the pixel's index in the top-row-first image, not its colour, so one walk serves
  // colours, map indices and greys. Bottom up the indices come as 3 4 5 0 1 2; top down and right
  // to left as 2 1 0 5 4 3.
  Bytes out;
  for (int r = 0; r < 2; ++r) {
    const int row = topDown ? r : 1 - r;
    for (int k = 0; k < 3; ++k) put(out, row * 3 + (rightToLeft ? 2 - k : k));
  }
  return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TgaCase {
  std::string name;
  Bytes file;
  std::vector<Rgb> expected;  // top row first
};

// The first case must stay the plain 24-bit file without run-length coding: the other tests take
// Cases()[0] as their good file and cut it short.
std::vector<TgaCase> Cases() {
  const std::vector<Rgb> image(kImage, kImage + 6);
  std::vector<TgaCase> cases;
  cases.push_back({"true colour 24 bits, bottom up", Cat(Header(2, 0, 0, 0, 3, 2, 24, 0),
                   Pixels(false, false, [](Bytes& o, int i) { Bgr(o, kImage[i]); })), image});
  cases.push_back({"true colour 32 bits, top down", Cat(Header(2, 0, 0, 0, 3, 2, 32, 0x28),
                   Pixels(true, false, [](Bytes& o, int i) { Bgra(o, kImage[i]); })), image});
  cases.push_back({"true colour 16 bits", Cat(Header(2, 0, 0, 0, 3, 2, 16, 0x21),
                   Pixels(true, false, [](Bytes& o, int i) { Arrrrrgggggbbbbb(o, kImage[i]); })), image});
  cases.push_back({"right to left", Cat(Header(2, 0, 0, 0, 3, 2, 24, 0x30),
                   Pixels(true, true, [](Bytes& o, int i) { Bgr(o, kImage[i]); })), image});
  // A map of six 24-bit entries whose first index is 10, and a map of 16-bit entries.
  Bytes map24;
  for (const Rgb& c : kImage) Bgr(map24, c);
  // The pixel bytes are 10 to 15 and mean map entries 0 to 5, so the result is right only if the
  // first index is subtracted.
  cases.push_back({"colour-mapped, 24-bit map from index 10", Cat(Cat(Header(1, 10, 6, 24, 3, 2, 8, 0x20), map24),
                   Pixels(true, false, [](Bytes& o, int i) { o.push_back(static_cast<unsigned char>(10 + i)); })), image});
  Bytes map16;
  for (const Rgb& c : kImage) Arrrrrgggggbbbbb(map16, c);
  cases.push_back({"colour-mapped, 16-bit map, bottom up", Cat(Cat(Header(1, 0, 6, 16, 3, 2, 8, 0), map16),
                   Pixels(false, false, [](Bytes& o, int i) { o.push_back(static_cast<unsigned char>(i)); })), image});
  const std::vector<Rgb> grey = {{0, 0, 0}, {50, 50, 50}, {100, 100, 100}, {150, 150, 150}, {200, 200, 200}, {250, 250, 250}};
  cases.push_back({"grey 8 bits", Cat(Header(3, 0, 0, 0, 3, 2, 8, 0x20),
                   Pixels(true, false, [](Bytes& o, int i) { o.push_back(static_cast<unsigned char>(50 * i)); })), grey});
  // The second byte of each pixel, 7, is alpha and has to be skipped; read as grey it would show
  // up in the expected values.
  cases.push_back({"grey with alpha, 16 bits", Cat(Header(3, 0, 0, 0, 3, 2, 16, 0x20),
                   Pixels(true, false, [](Bytes& o, int i) { o.insert(o.end(), {static_cast<unsigned char>(50 * i), 7}); })),
                   grey});
  // Run-length: a raw packet of two, then a run of four that goes on into the second row.
  Bytes rle = Header(10, 0, 0, 0, 3, 2, 24, 0x20);
  // A packet byte's low seven bits hold the count less one, and its high bit marks a run: 0x01 is
  // two raw pixels, 0x83 is four copies of the next one. Together they fill the six pixels, with
  // the run's first copy ending the top row.
  rle.push_back(0x01);
  Bgr(rle, kImage[0]);
  Bgr(rle, kImage[1]);
  rle.push_back(0x83);
  Bgr(rle, kImage[5]);
  cases.push_back({"run-length, a run across rows", rle, {kImage[0], kImage[1], kImage[5], kImage[5], kImage[5], kImage[5]}});
  Bytes rleMapped = Cat(Header(9, 0, 6, 24, 3, 2, 8, 0x20), map24);
  // A run repeats the map index, not a colour: 0x85 is six times index 2.
  rleMapped.insert(rleMapped.end(), {0x85, 2});
  cases.push_back({"run-length colour-mapped", rleMapped, std::vector<Rgb>(6, kImage[2])});
  Bytes rleGrey = Header(11, 0, 0, 0, 3, 2, 8, 0);
  rleGrey.insert(rleGrey.end(), {0x02, 10, 20, 30, 0x82, 40});
  // The file starts with the bottom row, so the raw 10, 20, 30 come last here and the run of 40
  // comes first.
  cases.push_back({"run-length grey, bottom up", rleGrey,
                   {{40, 40, 40}, {40, 40, 40}, {40, 40, 40}, {10, 10, 10}, {20, 20, 20}, {30, 30, 30}}});
  return cases;
}

TEST(TgaDecode, EveryKindOfPixelCodingAndOrigin) {
  for (const TgaCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageTypeOf(c.file, ".tga"), ImageType::Tga);
    const auto size = ReadImageSize(c.file, ImageType::Tga);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 3);
    EXPECT_EQ(size->height, 2);
    RgbImage image;
    ASSERT_EQ(DecodeImage(c.file, ImageType::Tga, image), ImageDecode::Decoded);
    // Comparing the whole vector also catches missing or surplus pixels and swapped channels.
    EXPECT_EQ(image.pixels, test::Flat(c.expected));
  }
}

// Each file breaks one rule, and the expected code shows which check answers first: the 65535
// square file has no pixels either, yet is TooLarge, while 16384 square is within the limit and
// fails for its missing pixels.
TEST(TgaDecode, DamagedAndLyingFilesAreRefused) {
  const Bytes good = Cases()[0].file;
  Bytes map24;
  for (const Rgb& c : kImage) Bgr(map24, c);
  struct Refused {
    const char* name;
    Bytes file;
    ImageDecode expected;
  };
  // The numbers sit just past the edge where they can: 0x86 is a run of seven in an image of six,
  // index 6 follows a map of 0 to 5, and index 4 precedes a map that starts at 5. The bad index is
  // the last pixel, after five good ones.
  const Refused cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 10), ImageDecode::NotAnImage},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1), ImageDecode::NotAnImage},
      {"a run past the image", Cat(Header(10, 0, 0, 0, 3, 2, 24, 0), {0x86, 1, 2, 3}), ImageDecode::NotAnImage},
      {"a raw packet past the bytes", Cat(Header(10, 0, 0, 0, 3, 2, 24, 0), {0x05, 1, 2, 3}), ImageDecode::NotAnImage},
      {"packets that end early", Cat(Header(10, 0, 0, 0, 3, 2, 24, 0), {0x81, 1, 2, 3}), ImageDecode::NotAnImage},
      {"an index past the map", Cat(Cat(Header(1, 0, 6, 24, 3, 2, 8, 0), map24), {0, 1, 2, 3, 4, 6}),
       ImageDecode::NotAnImage},
      {"an index below the map's first", Cat(Cat(Header(1, 5, 6, 24, 3, 2, 8, 0), map24), {5, 6, 7, 8, 9, 4}),
       ImageDecode::NotAnImage},
      {"a map longer than the file", Cat(Header(1, 0, 60000, 24, 3, 2, 8, 0), map24), ImageDecode::NotAnImage},
      {"colour-mapped without a map", Cat(Header(1, 0, 0, 0, 3, 2, 8, 0), {0, 0, 0, 0, 0, 0}), ImageDecode::NotAnImage},
      {"an unknown image type", Cat(Header(4, 0, 0, 0, 3, 2, 24, 0), Bytes(18, 0)), ImageDecode::NotAnImage},
      {"an unknown pixel size", Cat(Header(2, 0, 0, 0, 3, 2, 12, 0), Bytes(18, 0)), ImageDecode::NotAnImage},
      {"no width", Header(2, 0, 0, 0, 0, 2, 24, 0), ImageDecode::NotAnImage},
      {"65535 wide, no pixels", Header(2, 0, 0, 0, 65535, 65535, 24, 0), ImageDecode::TooLarge},
      {"16385 high", Header(2, 0, 0, 0, 1, 16385, 24, 0), ImageDecode::TooLarge},
      {"16384 square, no pixels", Header(2, 0, 0, 0, 16384, 16384, 32, 0), ImageDecode::NotAnImage},
  };
  for (const Refused& c : cases) {
    RgbImage image;
    EXPECT_EQ(DecodeImage(c.file, ImageType::Tga, image), c.expected) << c.name;
    // A refusal must leave no pixels behind, even when the fault comes after pixels that could be
    // decoded.
    EXPECT_TRUE(image.pixels.empty()) << c.name;
  }
}

// TGA has no signature at its start, so the type needs both the .tga name and a plausible header;
// the name alone or the bytes alone give Unknown.
TEST(TgaDecode, ToldOnlyByItsNameAndAHeaderThatMakesSense) {
  const Bytes good = Cases()[0].file;
  EXPECT_EQ(ImageTypeOf(good), ImageType::Unknown) << "no signature";
  EXPECT_EQ(ImageTypeOf(good, ".png"), ImageType::Unknown);
  EXPECT_EQ(ImageTypeOf(good, ".tga"), ImageType::Tga);
  // Twenty bytes, longer than a header, so it is not refused for its length: its third byte, 'l'
  // (108), is no TGA image type.
  const Bytes text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ',', ' ', 't', 'h', 'i', 's', ' ', 'i', 's'};
  EXPECT_EQ(ImageTypeOf(text, ".tga"), ImageType::Unknown) << "text named .tga";
}

}  // namespace
}  // namespace substitute
