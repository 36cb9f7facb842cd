// Finding the image a model names: where it points, else by file name (ignoring case, "%20"
// decoded, Windows paths cut to their name) in the model's folder and below its parent, at most
// six folders deep.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "sdk/substitute/loading/assimp/texture_finder.h"
#include "test_support.h"

namespace substitute {
namespace {

namespace fs = std::filesystem;

// `found` is `expected` below `root`, or nothing where `expected` is null.
void ExpectFound(const std::optional<fs::path>& found, const fs::path& root, const char* expected, const char* name) {
  if (expected == nullptr) {
    EXPECT_FALSE(found) << name << ": " << *found;
  } else {
    ASSERT_TRUE(found) << name;
    EXPECT_TRUE(fs::equivalent(*found, root / expected)) << *found;
  }
}

// A case's label as a test name: its letters and digits.
std::string TestName(const char* label) {
  std::string name;
  for (const char* c = label; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

struct FindCase {
  const char* label;
  const char* name;   // as the model writes it
  const char* found;  // below the temporary folder; null: not found
};

class TextureFinding : public testing::TestWithParam<FindCase> {};

TEST_P(TextureFinding, FindsWhatTheModelMeans) {
  talvorin::test::TempDir dir;
  const fs::path root = dir.Path();
  for (const char* file : {"model/Wood.JPG", "model/my file.png", "materials/textures/Stone.png",
                           "deep/1/2/3/4/5/Shallow.png", "deep/1/2/3/4/5/6/Deep.png"}) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << "image";
  }
  TextureFinder finder(root / "model");
  const std::optional<fs::path> found = finder.Find(GetParam().name);
  ExpectFound(found, root, GetParam().found, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextureFinding,
    testing::Values(
        FindCase{"Where it points", "Wood.JPG", "model/Wood.JPG"}, FindCase{"Other case", "wood.jpg", "model/Wood.JPG"},
        FindCase{"Percent encoded", "my%20file.png", "model/my file.png"},
        FindCase{"Relative to the model", "../materials/textures/Stone.png", "materials/textures/Stone.png"},
        FindCase{"Windows path of the author", "C:\\Users\\ann\\Stone.png", "materials/textures/Stone.png"},
        FindCase{"Windows relative path in another case", "textures\\STONE.PNG", "materials/textures/Stone.png"},
        FindCase{"Six folders below the parent", "Shallow.png", "deep/1/2/3/4/5/Shallow.png"},
        FindCase{"Seven folders below the parent", "Deep.png", nullptr}, FindCase{"Nowhere", "missing.png", nullptr},
        FindCase{"Empty", "", nullptr}),
    [](const testing::TestParamInfo<FindCase>& info) { return TestName(info.param.label); });

// Where no file has the name: the one image file below the model's folder whose stem equals the
// stored stem, whatever its extension (authors convert images later), or starts with it where the
// name looks cut (3DS stores 8.3 names). Never a short stem, never beside the model's folder: the
// image taken is copied next to the model, so a loose match would carry private pictures there.
struct StemCase {
  const char* label;
  const char* name;
  const char* found;  // null: not found
};

class TextureFindingByStem : public testing::TestWithParam<StemCase> {};

TEST_P(TextureFindingByStem, TakesTheOneImageThatCanBeMeant) {
  talvorin::test::TempDir dir;
  const fs::path root = dir.Path();
  for (const char* file : {"model/scene.3ds", "model/crate-base.psd", "model/textures/crate-base.png",
                           "model/textures/Brick.TGA", "model/textures/longtexturename.jpg", "model/textures/twin.png",
                           "model/textures/twin.bmp", "model/textures/sky-day.png", "model/textures/sky-night.png",
                           "model/textures/notes.txt", "model/textures/ab.jpg", "model/textures/x-ray.png",
                           "model/textures/woodgrain-oak.png", "holiday/beach.jpg", "holiday/passport-scan.png"}) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << "image";
  }
  TextureFinder finder(root / "model");
  EXPECT_FALSE(finder.Find(GetParam().name)) << "the exact name is not there";
  const std::optional<fs::path> found = finder.FindByStem(GetParam().name);
  ExpectFound(found, root, GetParam().found, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextureFindingByStem,
    testing::Values(StemCase{"Extension cut short", "crate-base.b", "model/textures/crate-base.png"},
                    StemCase{"Other case and type", "BRICK.BMP", "model/textures/Brick.TGA"},
                    StemCase{"Name cut to eight", "longtext.jpg", "model/textures/longtexturename.jpg"},
                    StemCase{"Name cut to twelve", "woodgrain-oa", "model/textures/woodgrain-oak.png"},
                    StemCase{"Longer name where the name is not cut", "wood.png", nullptr},
                    StemCase{"Two of one stem", "twin.gif", nullptr},
                    StemCase{"Two that start with it", "sky.png", nullptr},
                    StemCase{"Only a file that is no image", "notes.png", nullptr},
                    StemCase{"Stem of two letters", "ab.png", nullptr}, StemCase{"Stem of one letter", "x.png", nullptr},
                    StemCase{"Beside the model's folder", "beach.png", nullptr},
                    StemCase{"Beside the model's folder, cut", "passport.png", nullptr},
                    StemCase{"No stem", ".png", nullptr}, StemCase{"Nothing like it", "wall.png", nullptr}),
    [](const testing::TestParamInfo<StemCase>& info) { return TestName(info.param.label); });

}  // namespace
}  // namespace substitute
