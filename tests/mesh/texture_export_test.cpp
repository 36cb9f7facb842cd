// Texture export: one JPEG per textured material, named by the model and the export number.
#include <gtest/gtest.h>

#include <fstream>

#include <stb_image.h>
#include <stb_image_write.h>

#include "base/text/text.h"
#include "mesh/face_converter.h"
#include "sdk/substitute/images/image_codec.h"
#include "sdk/substitute/textures/texture_image.h"
#include "scene_support.h"
#include "test_paths.h"

namespace talvorin {
namespace {

// Width and height of a JPEG file, or (0, 0) when it does not decode as one.
std::pair<int, int> JpegSize(const std::filesystem::path& file) {
  // ReadBytes' result is tested for its length first, so the two index reads stay in range. The FF
  // D8 test is needed because stb also decodes PNG, BMP and other formats: without it, a file that
  // was merely copied under a .jpg name would pass as a JPEG.
  const auto bytes = test::ReadBytes(file);
  int w = 0, h = 0, n = 0;
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {0, 0};
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
  if (pixels == nullptr) return {0, 0};
  stbi_image_free(pixels);
  return {w, h};
}

// The converter with the lists and names it writes to, as the walk owns them.
struct Faces {
  // The converter's initialiser uses the four members above it, and members are built in
  // declaration order, so it has to stay last. It sees later changes to the names: tests assign
  // modelName and imagesFolder after construction and expect them in the results.
  std::vector<std::unique_ptr<MeshData>> meshes;
  std::vector<std::unique_ptr<TextureHolder>> textures;
  std::u16string modelName;
  std::u16string imagesFolder;
  FaceConverter converter{meshes, textures, modelName, imagesFolder};
};

class TextureExport : public testing::Test {
 protected:
  void SetUp() override {
    scene_ = test::LoadScene(R"({"materials": [
        {"name": "a", "texture": {"file": "checker.png"}},
        {"name": "b", "texture": {"file": "checker.png"}},
        {"name": "glass", "texture": {"file": "glass.png"}},
        {"name": "lost", "texture": {"file": "no-such-image.png"}}]})",
                             test::paths::kFixtures);
    exporter_.modelName = u"house";
    // The trailing slash is part of the value, because the file name is appended to it directly.
    // The folder does not exist yet: the first export has to make it.
    exporter_.imagesFolder = Utf16FromUtf8(dir_.Path().string()) + u"/images/";
  }

  // The material reference is the scene's own pointer, so the result is only usable while scene_
  // is alive. The index is not checked: pass 0 to 3.
  SUTextureRef Texture(int material) const {
    SUTextureRef texture = SU_INVALID;
    SUMaterialGetTexture(SUMaterialRef{scene_->materials[material].get()}, &texture);
    return texture;
  }

  std::filesystem::path Image(const std::string& name) const { return dir_.Path() / "images" / name; }
  // The images wait under temporary names until the model file is written.
  void ModelFileWritten() { EXPECT_TRUE(PlaceTextures(exporter_.textures, exporter_.imagesFolder, true).empty()); }

  // Members are destroyed in reverse order: the converter with its lists first, then the scene
  // that its textures come from, and the folder last.
  test::TempDir dir_;
  std::unique_ptr<substitute::Scene> scene_;
  Faces exporter_;
};

TEST_F(TextureExport, FirstTextureIsNumberZeroInTheImagesFolder) {
  EXPECT_EQ(exporter_.converter.GetTextureFilename(11, Texture(0)), u"house0tex.jpg");
  EXPECT_FALSE(std::filesystem::exists(Image("house0tex.jpg"))) << "not before the model file is written";
  ModelFileWritten();
  EXPECT_EQ(JpegSize(Image("house0tex.jpg")), std::make_pair(8, 4));
  EXPECT_FALSE(exporter_.converter.textureWriteFailed);
}

TEST_F(TextureExport, SameIdAgainWritesNothingWhateverTheTexture) {
  exporter_.converter.GetTextureFilename(11, Texture(0));
  ModelFileWritten();
  std::filesystem::remove(Image("house0tex.jpg"));
  EXPECT_EQ(exporter_.converter.GetTextureFilename(11, Texture(2)), u"house0tex.jpg");
  EXPECT_FALSE(std::filesystem::exists(Image("house0tex.jpg")));
  EXPECT_EQ(exporter_.textures.size(), 1u);
}

TEST_F(TextureExport, TwoMaterialsWithOneImageGetAFileEach) {
  EXPECT_EQ(exporter_.converter.GetTextureFilename(1, Texture(0)), u"house0tex.jpg");
  EXPECT_EQ(exporter_.converter.GetTextureFilename(2, Texture(1)), u"house1tex.jpg");
  ModelFileWritten();
  EXPECT_EQ(JpegSize(Image("house1tex.jpg")), std::make_pair(8, 4));
  ASSERT_EQ(exporter_.textures.size(), 2u);
  EXPECT_EQ(exporter_.textures[1]->id, 2);
}

TEST_F(TextureExport, AnImageUsedByTwoMaterialsIsDecodedOnce) {
  exporter_.converter.GetTextureFilename(1, Texture(0));
  exporter_.converter.GetTextureFilename(2, Texture(1));
  ModelFileWritten();
  EXPECT_EQ(test::ReadBytes(Image("house0tex.jpg")), test::ReadBytes(Image("house1tex.jpg")));
  ASSERT_NE(scene_->pixelBudget, nullptr);
  EXPECT_EQ(scene_->pixelBudget->decoded, 8u * 4u + 5u * 3u) << "checker.png counted once, glass.png once";
}

// The model's images together may not ask for more pixels than the floor (four of the largest
// images) and their bytes allow. Which images are refused follows the materials' order, whatever
// order the walk writes them in and whichever thread converts them: here five files whose headers
// claim 16384 x 16384 pixels (and whose data is missing), then a small image that still fits.
TEST(TexturePixelBudget, RefusesInTheMaterialsOrder) {
  test::TempDir dir;
  substitute::RgbImage small{8, 8, std::vector<unsigned char>(8 * 8 * 3, 100)};
  std::string header = *substitute::EncodeJpeg(small);
  // A real JPEG is encoded first, so that only its claimed size has to be forged. After the two
  // marker bytes of the frame header come two bytes of length and one of precision, so height and
  // width start at offset 5, two bytes each, high byte first: 0x4000 is 16384.
  const std::size_t frame = header.find("\xFF\xC0");
  const std::size_t scan = header.find("\xFF\xDA");
  ASSERT_NE(frame, std::string::npos);
  ASSERT_NE(scan, std::string::npos);
  header.replace(frame + 5, 4, std::string("\x40\x00\x40\x00", 4));  // 16384 high, 16384 wide
  // Two bytes of marker, then twelve of scan header for three colour components: 2 for the length,
  // 1 for the count, 3 x 2 for the components and 3 closing bytes.
  header.resize(scan + 2 + 12);  // the scan's header, and no data
  std::string materials;
  for (int i = 0; i < 5; ++i) {
    dir.Write("big" + std::to_string(i) + ".jpg", header);
    materials += R"({"name": "m)" + std::to_string(i) + R"(", "texture": {"file": "big)" + std::to_string(i) + R"(.jpg"}},)";
  }
  std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / "checker.png", dir.Path() / "checker.png");
  auto scene = test::LoadScene(R"({"materials": [)" + materials + R"({"name": "c", "texture": {"file": "checker.png"}}]})",
                               dir.Path());
  // Takes an index into the materials: 0 to 4 are the forged files and 5 is checker.png. The
  // status is returned as it comes, since the tests below tell refusal by budget from failure to
  // decode.
  const auto write = [&](int material) {
    SUTextureRef texture = SU_INVALID;
    SUMaterialGetTexture(SUMaterialRef{scene->materials[material].get()}, &texture);
    return SUTextureWriteToFile(texture, Utf8FromPath(dir.Path() / ("out" + std::to_string(material) + ".jpg")).c_str());
  };
  // Four images of 16384 x 16384 make 1,073,741,824 pixels, which is the whole floor, so the fifth
  // finds no room. Writing it before the others shows that the order of calls does not decide who
  // is refused.
  EXPECT_EQ(write(4), SU_ERROR_INSUFFICIENT_SIZE) << "the fifth is past the budget, though written first";
  EXPECT_EQ(write(5), SU_ERROR_NONE) << "a small image after it fits in what the files' bytes allow";
  EXPECT_EQ(write(0), SU_ERROR_UNSUPPORTED) << "the first four are decoded, and found to have no data";
  // Claimed pixels count even when decoding then fails: the four forged images and the 32 pixels
  // of checker.png give 1,073,741,856. The refused fifth image is not in the sum.
  EXPECT_EQ(scene->pixelBudget->decoded, 4ull * 16384 * 16384 + 8 * 4);
}

// A baseline JPEG source is written as it stands: no time spent and no quality lost. It stands to
// its end-of-image marker: what a file carries after it (zeros, another image, a phone's video) is
// not copied.
TEST(TextureJpegSource, PlainJpegIsWrittenAsItStandsToItsEnd) {
  substitute::RgbImage image{16, 8, std::vector<unsigned char>(16 * 8 * 3, 60)};
  // The values wrap at 256, which gives an uneven picture, so that encoding it a second time would
  // be unlikely to give the same bytes.
  for (std::size_t x = 0; x < image.pixels.size(); ++x) image.pixels[x] = static_cast<unsigned char>(x * 7);
  const std::string jpeg = *substitute::EncodeJpeg(image);
  const std::string small = *substitute::EncodeJpeg(substitute::RgbImage{2, 2, std::vector<unsigned char>(12, 255)});
  // The last two tails hold an end-of-image marker of their own. A search for the last marker in
  // the file would copy too much there; the image's own marker must be the one that ends the copy.
  for (const std::string& after : {std::string(), std::string(100000, '\0'), small, std::string("\xFF\xD9\xFF", 3)}) {
    test::TempDir dir;
    dir.Write("photo.jpg", jpeg + after);
    auto scene = test::LoadScene(R"({"materials": [{"name": "p", "texture": {"file": "photo.jpg"}}]})", dir.Path());
    SUTextureRef texture = SU_INVALID;
    SUMaterialGetTexture(SUMaterialRef{scene->materials[0].get()}, &texture);
    ASSERT_EQ(SUTextureWriteToFile(texture, Utf8FromPath(dir.Path() / "out.jpg").c_str()), SU_ERROR_NONE);
    const auto written = test::ReadBytes(dir.Path() / "out.jpg");
    EXPECT_EQ(std::string(written.begin(), written.end()), jpeg) << after.size() << " bytes after it";
  }
}

TEST_F(TextureExport, AlphaIsDropped) {
  exporter_.converter.GetTextureFilename(3, Texture(2));
  ModelFileWritten();
  const auto bytes = test::ReadBytes(Image("house0tex.jpg"));
  int w = 0, h = 0, channels = 0;
  ASSERT_EQ(stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels), 1);
  EXPECT_EQ(channels, 3);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(5, 3));
}

// A model file that could not be written takes its images with it: an earlier image of the name
// stays as it was, and nothing is left under a temporary name.
TEST_F(TextureExport, ImagesGoWithAModelFileThatWasNotWritten) {
  std::filesystem::create_directories(Image(""));
  std::ofstream(Image("house0tex.jpg")) << "an earlier run's image";
  exporter_.converter.GetTextureFilename(11, Texture(0));
  EXPECT_TRUE(PlaceTextures(exporter_.textures, exporter_.imagesFolder, false).empty());
  EXPECT_EQ(test::ReadBytes(Image("house0tex.jpg")).size(), std::string("an earlier run's image").size());
  EXPECT_FALSE(exporter_.textures[0]->written);
  for (const auto& entry : std::filesystem::directory_iterator(Image(""))) {
    EXPECT_EQ(entry.path().filename(), "house0tex.jpg") << "left behind";
  }
}

TEST_F(TextureExport, FailureIsRecordedNamedAndNotRetried) {
  EXPECT_EQ(exporter_.converter.GetTextureFilename(4, Texture(3)), u"house0tex.jpg");
  EXPECT_TRUE(exporter_.converter.textureWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(Image("house0tex.jpg")));
  // The flag is cleared by hand, so that the next call can only set it by failing again. That call
  // passes a good texture under the failed id: a retry would succeed and leave a file behind,
  // which the checks below would catch.
  exporter_.converter.textureWriteFailed = false;
  EXPECT_EQ(exporter_.converter.GetTextureFilename(4, Texture(0)), u"house0tex.jpg");
  EXPECT_FALSE(exporter_.converter.textureWriteFailed) << "no second attempt";
  EXPECT_FALSE(std::filesystem::exists(Image("house0tex.jpg")));
  EXPECT_EQ(exporter_.converter.GetTextureFilename(5, Texture(0)), u"house1tex.jpg") << "the failed one keeps its number";
}

TEST_F(TextureExport, FolderThatCannotBeMadeIsAFailure) {
  // The parent of the images folder is missing too. The converter makes the last folder of the
  // path, as the other tests rely on, but not the ones above it. The name is returned all the
  // same, and only the flag tells of the failure.
  exporter_.imagesFolder = Utf16FromUtf8(dir_.Path().string()) + u"/missing/parent/images/";
  EXPECT_EQ(exporter_.converter.GetTextureFilename(1, Texture(0)), u"house0tex.jpg");
  EXPECT_TRUE(exporter_.converter.textureWriteFailed);
}

TEST_F(TextureExport, NamesKeepTheirCharacters) {
  exporter_.modelName = u"ma\u00EFson \u4E2D";
  EXPECT_EQ(exporter_.converter.GetTextureFilename(1, Texture(0)), u"ma\u00EFson \u4E2D0tex.jpg");
  ModelFileWritten();
  EXPECT_EQ(JpegSize(NativePath(exporter_.imagesFolder + u"ma\u00EFson \u4E2D0tex.jpg")), std::make_pair(8, 4));
}

// Links planted at an image's name or at its temporary name are replaced by the image; what they
// point to is never written.
TEST_F(TextureExport, LinksAtTheImageNamesAreReplacedNotWrittenThrough) {
  const auto outside = dir_.Write("outside.txt", "keep");
  std::filesystem::create_directory(dir_.Path() / "images");
  std::error_code ec;
  std::filesystem::create_symlink(outside, Image("house0tex.jpg"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  std::filesystem::create_symlink(outside, Image("house1tex.jpg.partial"), ec);
  exporter_.converter.GetTextureFilename(1, Texture(0));
  exporter_.converter.GetTextureFilename(2, Texture(1));
  EXPECT_FALSE(exporter_.converter.textureWriteFailed);
  ModelFileWritten();
  for (const char* name : {"house0tex.jpg", "house1tex.jpg"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(Image(name))) << name;
    EXPECT_EQ(JpegSize(Image(name)), std::make_pair(8, 4)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Image("house1tex.jpg.partial"))));
  const auto kept = test::ReadBytes(outside);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
}

// An images folder that is a link is not written into: each texture fails, saying why.
TEST_F(TextureExport, ImagesFolderThatIsALinkIsRefused) {
  const auto elsewhere = dir_.Path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  std::error_code ec;
  std::filesystem::create_directory_symlink(elsewhere, dir_.Path() / "images", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  exporter_.converter.GetTextureFilename(1, Texture(0));
  EXPECT_TRUE(exporter_.converter.textureWriteFailed);
  ASSERT_EQ(exporter_.converter.textureFailures.size(), 1u);
  EXPECT_EQ(exporter_.converter.textureFailures[0].reason, "the images folder is a link, which is not written through");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// An image larger than 16 384 pixels a side is never decoded: it counts as a texture that could
// not be written. The largest allowed side still converts.
TEST(TextureSizeLimit, ImagesPastItAreNotDecoded) {
  for (const int width : {16384, 16385}) {
    test::TempDir dir;
    const std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 128);
    std::string png;
    const auto append = [](void* out, void* data, int size) {
      static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    ASSERT_NE(stbi_write_png_to_func(append, &png, width, 1, 3, row.data(), width * 3), 0);
    dir.Write("wide.png", png);
    auto scene = test::LoadScene(R"({"materials": [{"name": "w", "texture": {"file": "wide.png"}}]})", dir.Path());
    Faces faces;
    faces.modelName = u"m";
    faces.imagesFolder = Utf16FromUtf8(dir.Path().string()) + u"/images/";
    SUTextureRef texture = SU_INVALID;
    SUMaterialGetTexture(SUMaterialRef{scene->materials[0].get()}, &texture);
    EXPECT_EQ(faces.converter.GetTextureFilename(1, texture), u"m0tex.jpg");
    EXPECT_EQ(faces.converter.textureWriteFailed, width > 16384) << width;
    EXPECT_TRUE(PlaceTextures(faces.textures, faces.imagesFolder, true).empty());
    EXPECT_EQ(std::filesystem::exists(dir.Path() / "images" / "m0tex.jpg"), width <= 16384) << width;
  }
}

// TGA (told by its name) and BMP (by its first bytes) textures are read and written as JPEG; a
// TGA whose header makes no sense is no image.
TEST(TextureImageTypes, TgaAndBmpAreRead) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the literals. A plain literal turned into a string
  // would stop at the first one: the TGA would be empty and the BMP three bytes long.
  const std::string tga = "\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x01\0\x18\x20"s + "\x10\x20\xF0\xF0\x20\x10"s;
  const std::string bmp = "BM\x3E\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0"s +
                          std::string(24, '\0') + "\x10\x20\xF0\xF0\x20\x10\0\0"s;
  const struct {
    const char* file;
    std::string bytes;
    // The table covers both ways of recognition: the TGA extension counts in capitals too, BMP
    // bytes are recognised under a .png name, and TGA bytes under a .png name are refused.
    bool written;
  } cases[] = {{"wood.TGA", tga, true}, {"wood.bmp", bmp, true}, {"bmp-named.png", bmp, true},
               {"text.tga", std::string(40, 'x'), false}, {"wood-named.png", tga, false}};
  for (const auto& c : cases) {
    test::TempDir dir;
    dir.Write(c.file, c.bytes);
    auto scene = test::LoadScene(std::string(R"({"materials": [{"name": "w", "texture": {"file": ")") + c.file + R"("}}]})",
                                 dir.Path());
    SUTextureRef texture = SU_INVALID;
    SUMaterialGetTexture(SUMaterialRef{scene->materials[0].get()}, &texture);
    const std::filesystem::path out = dir.Path() / "out.jpg";
    EXPECT_EQ(SUTextureWriteToFile(texture, Utf8FromPath(out).c_str()), c.written ? SU_ERROR_NONE : SU_ERROR_UNSUPPORTED)
        << c.file;
    // A refused image must not leave a JPEG behind, which JpegSize reports as (0, 0).
    EXPECT_EQ(JpegSize(out), c.written ? std::make_pair(2, 1) : std::make_pair(0, 0)) << c.file;
  }
}

TEST(TextureNumbering, CountsTexturedMaterialsOnly) {
  test::TempDir dir;
  auto scene = test::LoadScene(R"({"materials": [
      {"name": "plain", "color": [1, 2, 3]}, {"name": "a", "texture": {"file": "checker.png"}},
      {"name": "other", "color": [4, 5, 6]}, {"name": "b", "texture": {"file": "glass.png"}}],
    "entities": {"faces": [
      {"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "plain"}},
      {"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "a"}},
      {"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "other"}},
      {"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "b"}},
      {"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "a"}}]}})",
                               test::paths::kFixtures);
  SKPExporter exporter;
  exporter.modelName = u"m";
  exporter.imagesFolder = Utf16FromUtf8(dir.Path().string()) + u"/images/";
  test::WalkScene(exporter, *scene);
  // Five faces use four materials. The two plain colours take no number, and the second face with
  // "a" finds the record of the first, so just m0 and m1 are given out.
  ASSERT_EQ(exporter.textures.size(), 2u);
  EXPECT_EQ(exporter.textures[0]->fileName, u"m0tex.jpg");
  EXPECT_EQ(exporter.textures[1]->fileName, u"m1tex.jpg");
  // The walk files each texture under its material's id, which is what lets later faces find it
  // again.
  EXPECT_EQ(exporter.textures[0]->id, scene->materials[1]->id);
  EXPECT_EQ(exporter.textures[1]->id, scene->materials[3]->id);
}

}  // namespace
}  // namespace talvorin
