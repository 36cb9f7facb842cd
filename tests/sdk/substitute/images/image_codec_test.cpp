// Texture images: JPEG and PNG decoded by the hardened libraries, damaged and hostile files refused,
// other image types named as such, and JPEG written with the documented settings.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/substitute/images/image_codec.h"
#include "sdk/substitute/images/jpeg_encoder.h"

#include <png.h>
#include <turbojpeg.h>

namespace substitute {
namespace {

using Bytes = std::vector<unsigned char>;

void Append(void* out, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(out);
  bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// A little image whose pixels differ, in `channels` 8-bit channels.
std::vector<unsigned char> Pattern(int width, int height, int channels) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * channels));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 % 251);
  return pixels;
}

Bytes Png(int width, int height, int channels) {
  Bytes png;
  const auto pixels = Pattern(width, height, channels);
  EXPECT_NE(stbi_write_png_to_func(Append, &png, width, height, channels, pixels.data(), 0), 0);
  return png;
}

Bytes Jpeg(int width, int height) {
  RgbImage image{width, height, Pattern(width, height, 3)};
  const auto jpeg = EncodeJpeg(image);
  EXPECT_TRUE(jpeg.has_value());
  return jpeg ? Bytes(jpeg->begin(), jpeg->end()) : Bytes{};
}

// What stb makes of the same file as RGB: the reference for lossless PNG.
std::vector<unsigned char> StbRgb(const Bytes& file) {
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 3);
  std::vector<unsigned char> out(pixels, pixels + w * h * 3);
  stbi_image_free(pixels);
  return out;
}

TEST(ImageCodec, PngOfEveryChannelCountDecodesToTheSameRgbAsItsPixels) {
  for (int channels = 1; channels <= 4; ++channels) {
    SCOPED_TRACE(channels);
    const Bytes png = Png(7, 5, channels);
    RgbImage image;
    ASSERT_EQ(DecodeImage(png, image), ImageDecode::Decoded);
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(image.pixels, StbRgb(png));
    ASSERT_TRUE(ReadImageSize(png).has_value());
    EXPECT_EQ(ReadImageSize(png)->width, 7);
  }
}

// A 4 x 2 palette image whose palette's second colour is transparent (a tRNS chunk), written by
// libpng itself.
Bytes PalettePngWithTransparency() {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, 4, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[3] = {{200, 10, 20}, {30, 40, 250}, {7, 8, 9}};
  png_set_PLTE(png, info, palette, 3);
  png_byte alpha[2] = {255, 0};
  png_set_tRNS(png, info, alpha, 2, nullptr);
  png_write_info(png, info);
  png_byte rows[2][4] = {{0, 1, 2, 1}, {2, 2, 0, 0}};
  png_write_row(png, rows[0]);
  png_write_row(png, rows[1]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A palette PNG with a transparent colour reads as its palette's colours (the alpha goes).
TEST(ImageCodec, PalettePngWithATransparentColourIsRead) {
  const Bytes png = PalettePngWithTransparency();
  RgbImage image;
  ASSERT_EQ(DecodeImage(png, image), ImageDecode::Decoded);
  const std::vector<unsigned char> expected = {200, 10, 20, 30, 40, 250, 7, 8, 9, 30, 40, 250,
                                               7, 8, 9, 7, 8, 9, 200, 10, 20, 200, 10, 20};
  EXPECT_EQ(image.pixels, expected);
}

TEST(ImageCodec, JpegRoundTripsWithinTheQuality) {
  const Bytes jpeg = Jpeg(16, 8);
  ASSERT_GT(jpeg.size(), 4u);
  RgbImage image;
  ASSERT_EQ(DecodeImage(jpeg, image), ImageDecode::Decoded);
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 8);
  const auto original = Pattern(16, 8, 3);
  double error = 0;
  for (std::size_t i = 0; i < original.size(); ++i) error += std::abs(int(original[i]) - int(image.pixels[i]));
  // A pattern of hard edges at quality 95: a few levels on average, not a different image.
  EXPECT_LT(error / double(original.size()), 12.0);
  // No chroma subsampling: the frame header gives each component sampling factors 1x1.
  const std::string bytes(jpeg.begin(), jpeg.end());
  const auto sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<unsigned char>(bytes[sof + 11 + 3 * c]), 0x11) << c;
}

// A DHT segment whose counts add up to 257, put before the tables of a valid file: the
// Huffman table overflow that once wrote past the decoder's tables.
Bytes WithOverflowingHuffmanTable(const Bytes& jpeg) {
  Bytes dht = {0xFF, 0xC4};
  const std::size_t length = 2 + 1 + 16 + 257;
  dht.push_back(static_cast<unsigned char>(length >> 8));
  dht.push_back(static_cast<unsigned char>(length & 0xFF));
  dht.push_back(0x00);  // DC table 0
  for (int i = 0; i < 14; ++i) dht.push_back(0);
  dht.push_back(2);
  dht.push_back(255);
  for (int i = 0; i < 257; ++i) dht.push_back(static_cast<unsigned char>(i));
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), dht.begin(), dht.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A PNG header with the given size, its IHDR checksum left wrong (the size is read before it).
Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes png = Png(1, 1, 3);
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  return png;
}

Bytes JpegClaiming(int width, int height) {
  Bytes jpeg = Jpeg(8, 8);
  const std::string bytes(jpeg.begin(), jpeg.end());
  const auto sof = bytes.find("\xFF\xC0");
  jpeg[sof + 5] = static_cast<unsigned char>(height >> 8);
  jpeg[sof + 6] = static_cast<unsigned char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<unsigned char>(width >> 8);
  jpeg[sof + 8] = static_cast<unsigned char>(width & 0xFF);
  return jpeg;
}

Bytes Cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct RefusedCase {
  const char* name;
  Bytes bytes;
  ImageDecode expected;
};

TEST(ImageCodec, DamagedHostileAndOtherFilesAreRefused) {
  const Bytes png = Png(64, 64, 3);
  const Bytes jpeg = Jpeg(64, 64);
  const RefusedCase cases[] = {
      {"empty", {}, ImageDecode::NotAnImage},
      {"text", Text("not an image"), ImageDecode::NotAnImage},
      {"JPEG ending early", Cut(jpeg, jpeg.size() / 2), ImageDecode::NotAnImage},
      {"JPEG without its end", Cut(jpeg, jpeg.size() - 2), ImageDecode::NotAnImage},
      {"PNG ending early", Cut(png, png.size() - 20), ImageDecode::NotAnImage},
      {"PNG signature only", Cut(png, 8), ImageDecode::NotAnImage},
      {"Huffman counts past 256", WithOverflowingHuffmanTable(jpeg), ImageDecode::NotAnImage},
      {"PNG 16385 wide", PngHeader(16385, 1), ImageDecode::TooLarge},
      {"PNG 2^31 high", PngHeader(1, 0x80000000u), ImageDecode::NotAnImage},
      {"JPEG 16385 high", JpegClaiming(8, 16385), ImageDecode::TooLarge},
      {"JPEG 20000 square", JpegClaiming(20000, 20000), ImageDecode::TooLarge},
      {"GIF 16384 square without its data", Text("GIF89a\x00\x40\x00\x40"), ImageDecode::NotAnImage},
  };
  for (const RefusedCase& c : cases) {
    RgbImage image;
    EXPECT_EQ(DecodeImage(c.bytes, image), c.expected) << c.name;
  }
}

TEST(ImageCodec, TypesAreToldByTheirLeadingBytes) {
  const std::pair<Bytes, ImageType> cases[] = {
      {Jpeg(8, 8), ImageType::Jpeg},
      {Png(1, 1, 3), ImageType::Png},
      {Text("GIF87a...."), ImageType::Gif},
      {Text("BM6\x0c"), ImageType::Bmp},
      {Bytes{'I', 'I', '*', 0}, ImageType::Unread},
      {Bytes{0, 0, 1, 0, 1, 0}, ImageType::Unread},
      {Text(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), ImageType::Unread},
      {Bytes{0, 0, 2, 0}, ImageType::Unknown},  // a TGA header: no signature to go by
      {Text("solid"), ImageType::Unknown},
  };
  for (const auto& [bytes, type] : cases) {
    EXPECT_EQ(ImageTypeOf(bytes), type) << std::string(bytes.begin(), bytes.end());
  }
}

}  // namespace
}  // namespace substitute

namespace substitute {
namespace {

// Which JPEG files are written as they stand: baseline frames (SOF0) of 8-bit samples, in YCbCr
// or grey. The frame header is changed in place to make the other kinds.
TEST(ImageCodec, PlainJpegIsBaselineEightBitYcbcrOrGrey) {
  const Bytes ours = Jpeg(16, 8);
  Bytes stbGrey;
  const auto grey = Pattern(16, 8, 1);
  ASSERT_NE(stbi_write_jpg_to_func(Append, &stbGrey, 16, 8, 1, grey.data(), 90), 0);
  const auto frameOf = [](const Bytes& jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
      if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
    }
    return std::size_t{0};
  };
  ASSERT_NE(frameOf(ours), 0u);
  Bytes progressive = ours;
  progressive[frameOf(ours) + 1] = 0xC2;
  Bytes twelveBit = ours;
  twelveBit[frameOf(ours) + 4] = 12;
  Bytes arithmetic = ours;
  arithmetic[frameOf(ours) + 1] = 0xC9;
  const struct {
    const char* what;
    Bytes bytes;
    bool plain;
  } cases[] = {
      {"our baseline YCbCr", ours, true},
      {"stb's baseline", stbGrey, true},
      {"progressive", progressive, false},
      {"12-bit samples", twelveBit, false},
      {"arithmetic coded", arithmetic, false},
      {"a PNG", Png(4, 4, 3), false},
      {"only the start of the file", Bytes(ours.begin(), ours.begin() + 20), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainJpeg(c.bytes), c.plain) << c.what;
}

// A plain JPEG is checked rather than decoded: data that ends early is found all the same.
// The end of a JPEG image is found past its scans' data, where a 0xFF is a stuffed byte or a
// restart marker, and past fill bytes before its end marker.
TEST(ImageCodec, JpegLengthEndsAtTheEndOfImageMarker) {
  using namespace std::string_literals;
  const std::string segment = "\xFF\xE0\x00\x04" "ab"s;         // an APP0 of two bytes
  const std::string scan = "\xFF\xDA\x00\x03x"s +                 // a scan header of one byte, then data:
                           "\x12\xFF\x00\x34\xFF\xD3\x56\xFF\xD9"s;  // a stuffed 0xFF, a restart marker
  const std::string image = "\xFF\xD8"s + segment + scan;
  const std::pair<std::string, std::size_t> cases[] = {
      {image, image.size()},
      {image + std::string(50, '\0'), image.size()},
      {image + "\xFF\xD8\xFF\xD9"s, image.size()},
      {"\xFF\xD8"s + segment + "\xFF\xDA\x00\x03x\x01\xFF\xFF\xFF\xD9tail"s, 2 + segment.size() + 10},
      {"\xFF\xD8"s + segment + "\xFF\xDA\x00\x03x\x01\x02"s, 2 + segment.size() + 7},  // no end: all of it
  };
  for (const auto& [bytes, length] : cases) {
    EXPECT_EQ(JpegLength(Text(bytes)), length) << bytes.size() << " bytes";
  }
}

TEST(ImageCodec, CheckJpegFindsWhatDecodingWould) {
  const Bytes jpeg = Jpeg(64, 48);
  EXPECT_EQ(CheckJpeg(jpeg), ImageDecode::Decoded);
  const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 3 / 4));
  RgbImage image;
  EXPECT_EQ(DecodeImage(cut, image), ImageDecode::NotAnImage);
  EXPECT_EQ(CheckJpeg(cut), ImageDecode::NotAnImage);
  EXPECT_EQ(CheckJpeg(Png(4, 4, 3)), ImageDecode::NotAnImage);
}

}  // namespace
}  // namespace substitute

namespace substitute {
namespace {

// The encoder that works a strip of rows at a time writes the very bytes of TurboJPEG's
// tjCompress2 with the texture files' settings, for sizes that fill whole blocks and sizes that
// do not.
TEST(JpegEncoder, WritesTurboJpegsBytes) {
  for (const auto& [width, height] : {std::pair{1, 1}, {7, 5}, {64, 48}, {100, 33}, {3, 250}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const auto pixels = Pattern(width, height, 3);
    tjhandle handle = tjInitCompress();
    unsigned char* expected = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &expected, &size, TJSAMP_444, 95,
                          TJFLAG_ACCURATEDCT),
              0);
    const std::string reference(reinterpret_cast<const char*>(expected), size);
    tjFree(expected);
    tjDestroy(handle);
    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Begin(width, height));
    for (int y = 0; y < height; y += 16) {  // in strips, as PNG rows come
      ASSERT_TRUE(encoder.Rows(pixels.data() + std::size_t{3} * width * y, std::min(16, height - y)));
    }
    ASSERT_TRUE(encoder.Finish());
    EXPECT_EQ(encoder.Take(), reference);
  }
}

// Decoding a strip at a time hands over the same rows as decoding whole, and a PNG whose data
// ends early fails the same way.
TEST(ImageCodec, RowsComeAsTheWholeImage) {
  struct Collect final : RowSink {
    RgbImage image;
    bool Begin(int width, int height) override {
      image.width = width;
      image.height = height;
      return true;
    }
    bool Rows(const unsigned char* rows, int count) override {
      image.pixels.insert(image.pixels.end(), rows, rows + std::size_t{3} * image.width * count);
      return true;
    }
  };
  for (const Bytes& file : {Png(37, 41, 4), Png(5, 3, 1), Jpeg(20, 30)}) {
    RgbImage whole;
    ASSERT_EQ(DecodeImage(file, whole), ImageDecode::Decoded);
    Collect rows;
    ASSERT_EQ(DecodeImageRows(file, ImageTypeOf(file), rows), ImageDecode::Decoded);
    EXPECT_EQ(rows.image.width, whole.width);
    EXPECT_EQ(rows.image.pixels, whole.pixels);
  }
  const Bytes png = Png(37, 41, 3);
  const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  Collect rows;
  EXPECT_EQ(DecodeImageRows(cut, ImageType::Png, rows), ImageDecode::NotAnImage);
}

}  // namespace
}  // namespace substitute
