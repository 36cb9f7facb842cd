// GIF: the first frame on the logical screen, from files that giflib's own encoder writes; damaged
// and lying files are refused.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <string>
#include <vector>

#include "sdk/substitute/images/image_codec.h"

namespace substitute {
namespace {

using Bytes = std::vector<unsigned char>;

// `pixels` must hold width x height indices, since the writer slices it by row number. `left` and
// `top` place the frame on the screen.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  std::vector<GifColorType> localMap;  // empty: the global one
  std::vector<GifPixelType> pixels;    // row after row, top to bottom
};

// A GIF of `frames` on a screen of `width` x `height` with `globalMap` and background index 1.
Bytes Gif(int width, int height, const std::vector<GifColorType>& globalMap, const std::vector<Frame>& frames) {
  Bytes out;
  int error = 0;
  // giflib hands over its output in pieces; the callback appends them to `out` through UserData,
  // and returning the full length reports that the write succeeded.
  GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int length) {
    auto* bytes = static_cast<Bytes*>(g->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
  }, &error);
  EGifSetGifVersion(gif, true);
  // GifMakeMapObject accepts only a power of two as the number of colours, so the maps here have 2
  // or 4 entries.
  ColorMapObject* global = globalMap.empty() ? nullptr
                                             : GifMakeMapObject(static_cast<int>(globalMap.size()), globalMap.data());
  EGifPutScreenDesc(gif, width, height, 8, 1, global);
  for (const Frame& f : frames) {
    ColorMapObject* local = f.localMap.empty() ? nullptr
                                               : GifMakeMapObject(static_cast<int>(f.localMap.size()), f.localMap.data());
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
    // An interlaced frame's rows go in its four passes' order.
    std::vector<int> rows;
    if (f.interlace) {
      // Each pair is a pass's first row and its step. Nine rows go out as 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7.
      for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
        for (int row = start; row < f.height; row += step) rows.push_back(row);
      }
    } else {
      for (int row = 0; row < f.height; ++row) rows.push_back(row);
    }
    for (int row : rows) {
      // EGifPutLine takes a pointer to non-const pixels, so it gets a copy of the row and the
      // frame stays as it was.
      std::vector<GifPixelType> line(f.pixels.begin() + row * f.width, f.pixels.begin() + (row + 1) * f.width);
      EGifPutLine(gif, line.data(), f.width);
    }
    // giflib made its own copy of the map when the descriptor was written, so this one can go;
    // freeing null does nothing.
    GifFreeMapObject(local);
  }
  // Closing writes the trailer through the callback, so `out` is complete only after this call and
  // must outlive it.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return out;
}

const std::vector<GifColorType> kMap = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};

// The expected pixels, three bytes per index; each index must lie within `map`.
std::vector<unsigned char> Rgb(const std::vector<GifColorType>& map, const std::vector<int>& indices) {
  std::vector<unsigned char> rgb;
  for (int i : indices) rgb.insert(rgb.end(), {map[i].Red, map[i].Green, map[i].Blue});
  return rgb;
}

TEST(GifDecode, TheFirstFrameOnTheScreen) {
  std::vector<GifPixelType> tall(2 * 9);
  std::vector<int> tallIndices;
  for (int i = 0; i < 18; ++i) {
    // Each row has one colour, its number modulo 4. Rows left in interlaced order would start 0,
    // 0, 0, 2 instead of 0, 1, 2, 3, so a missing reordering shows.
    tall[i] = static_cast<GifPixelType>(i / 2 % 4);
    tallIndices.push_back(i / 2 % 4);
  }
  const std::vector<GifColorType> local = {{1, 2, 3}, {4, 5, 6}};
  // Width and height are the screen's, not the frame's. The 2 x 1 frame at (1, 1) on a 3 x 2
  // screen covers two pixels, and the other four take background index 1.
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
    std::vector<unsigned char> expected;
  } cases[] = {
      {"one frame", Gif(3, 2, kMap, {{0, 0, 3, 2, false, {}, {0, 1, 2, 3, 2, 1}}}), 3, 2, Rgb(kMap, {0, 1, 2, 3, 2, 1})},
      {"a local colour map", Gif(2, 1, kMap, {{0, 0, 2, 1, false, local, {1, 0}}}), 2, 1, Rgb(local, {1, 0})},
      {"interlaced", Gif(2, 9, kMap, {{0, 0, 2, 9, true, {}, tall}}), 2, 9, Rgb(kMap, tallIndices)},
      {"a frame inside the screen: the rest is background",
       Gif(3, 2, kMap, {{1, 1, 2, 1, false, {}, {2, 3}}}), 3, 2, Rgb(kMap, {1, 1, 1, 1, 2, 3})},
      {"two frames: the first", Gif(2, 1, kMap, {{0, 0, 2, 1, false, {}, {3, 3}}, {0, 0, 2, 1, false, {}, {0, 0}}}),
       2, 1, Rgb(kMap, {3, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ImageTypeOf(c.file), ImageType::Gif);
    const auto size = ReadImageSize(c.file);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
    RgbImage image;
    ASSERT_EQ(DecodeImage(c.file, image), ImageDecode::Decoded);
    EXPECT_EQ(image.pixels, c.expected);
  }
}

TEST(GifDecode, DamagedAndLyingFilesAreRefused) {
  const Bytes good = Gif(3, 2, kMap, {{0, 0, 3, 2, false, {}, {0, 1, 2, 3, 2, 1}}});
  Bytes huge = good;
  // The screen's width follows the six signature bytes, low byte first: 0x01, 0x41 is 0x4101, or
  // 16641.
  huge[6] = 0x01;
  huge[7] = 0x41;  // 16641 wide
  Bytes noFrame = Gif(3, 2, kMap, {});
  // Two cases rest on small sums: a frame 2 wide at left 1 reaches column 3 of a screen 2 wide,
  // and index 3 fits the encoder's two-bit codes although its map ends at 1.
  struct Refused {
    const char* name;
    Bytes file;
    ImageDecode expected;
  } cases[] = {
      {"cut in its frame", Bytes(good.begin(), good.end() - 6), ImageDecode::NotAnImage},
      {"the signature only", Bytes(good.begin(), good.begin() + 6), ImageDecode::NotAnImage},
      {"no frame", noFrame, ImageDecode::NotAnImage},
      {"a frame past the screen", Gif(2, 2, kMap, {{1, 1, 2, 2, false, {}, {0, 1, 2, 3}}}), ImageDecode::NotAnImage},
      {"no colour map", Gif(2, 1, {}, {{0, 0, 2, 1, false, {}, {0, 0}}}), ImageDecode::NotAnImage},
      {"an index past its map", Gif(2, 1, {{1, 1, 1}, {2, 2, 2}}, {{0, 0, 2, 1, false, {}, {0, 3}}}),
       ImageDecode::NotAnImage},
      {"16641 wide", huge, ImageDecode::TooLarge},
  };
  for (const Refused& c : cases) {
    RgbImage image;
    EXPECT_EQ(DecodeImage(c.file, image), c.expected) << c.name;
    // As with BMP, a refused file must leave the image without pixels.
    EXPECT_TRUE(image.pixels.empty()) << c.name;
  }
}

}  // namespace
}  // namespace substitute
