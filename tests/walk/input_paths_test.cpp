// Folder, name and output path derived from the input path, under both separator rules.
#include <gtest/gtest.h>

#include "walk/input_paths.h"
#include "test_support.h"

namespace talvorin {
namespace {

// One row of the tables below: a separator rule and an input, then the four results expected from
// them. For C:\models\my.house.skp only the last extension goes, which leaves the folder
// C:\models, the name my.house and the output C:\models\my.house.talt.
struct PathCase {
  // Given per row and not taken from the host, so both rules are tested on every platform.
  PathStyle style;
  std::u16string input;
  // Holds no closing separator, and is empty both for a bare file name and for a file directly
  // under the root.
  std::u16string modelDirectory;
  // Empty when the input ends in a separator or the file name is nothing but an extension. When
  // the only separator is the first character the name is talxmodel, though the output path still
  // uses the real file name: /House.skp gives /House.talt.
  std::u16string modelName;
  std::u16string imagesFolder;
  // Keeps the input's separators as they were typed; an input that already ends in .talt maps to
  // itself.
  std::u16string outputPath;
};

class InputPathRules : public testing::TestWithParam<PathCase> {};

TEST_P(InputPathRules, Derive) {
  const PathCase& c = GetParam();
  const InputPaths p = DeriveInputPaths(c.input, c.style);
  const std::string input = test::Printable(c.input);
  // EXPECT, not ASSERT, so a failing row shows all its wrong fields at once, each with the input
  // that led to them.
  EXPECT_EQ(test::Printable(p.modelDirectory), test::Printable(c.modelDirectory)) << input;
  EXPECT_EQ(test::Printable(p.modelName), test::Printable(c.modelName)) << input;
  EXPECT_EQ(test::Printable(p.imagesFolder), test::Printable(c.imagesFolder)) << input;
  EXPECT_EQ(test::Printable(p.outputPath), test::Printable(c.outputPath)) << input;
}

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

INSTANTIATE_TEST_SUITE_P(
    Windows, InputPathRules,
    testing::Values(
        PathCase{W, u"C:\\models\\House.skp", u"C:\\models", u"House", u"C:\\models\\images\\",
                 u"C:\\models\\House.talt"},
        PathCase{W, u"C:\\models\\my.house.skp", u"C:\\models", u"my.house", u"C:\\models\\images\\",
                 u"C:\\models\\my.house.talt"},
        PathCase{W, u"C:\\models\\House", u"C:\\models", u"House", u"C:\\models\\images\\", u"C:\\models\\House.talt"},
        // The extension is looked for in the file name only.
        PathCase{W, u"C:\\old.files\\House", u"C:\\old.files", u"House", u"C:\\old.files\\images\\",
                 u"C:\\old.files\\House.talt"},
        // A bare file name lies in the current folder.
        PathCase{W, u"House.skp", u"", u"House", u"images\\", u"House.talt"},
        // Forward slashes separate folders on Windows too.
        PathCase{W, u"C:/m/House.skp", u"C:/m", u"House", u"C:/m\\images\\", u"C:/m/House.talt"},
        PathCase{W, u"C:\\m/sub\\House.skp", u"C:\\m/sub", u"House", u"C:\\m/sub\\images\\", u"C:\\m/sub\\House.talt"},
        // The root as the only separator.
        PathCase{W, u"\\House.skp", u"", u"talxmodel", u"\\images\\", u"\\House.talt"},
        PathCase{W, u"C:\\models\\", u"C:\\models", u"", u"C:\\models\\images\\", u"C:\\models\\.talt"},
        PathCase{W, u"C:\\m\\.skp", u"C:\\m", u"", u"C:\\m\\images\\", u"C:\\m\\.talt"},
        PathCase{W, u"C:\\mod\u00E9les\\Ma\u00EFson \u4E2D.skp", u"C:\\mod\u00E9les", u"Ma\u00EFson \u4E2D",
                 u"C:\\mod\u00E9les\\images\\", u"C:\\mod\u00E9les\\Ma\u00EFson \u4E2D.talt"}));

// The extension dropped need not be .skp: .json and .talt go the same way.
INSTANTIATE_TEST_SUITE_P(
    Posix, InputPathRules,
    testing::Values(
        PathCase{P, u"/home/u/House.skp", u"/home/u", u"House", u"/home/u/images/", u"/home/u/House.talt"},
        PathCase{P, u"/home/u/my.house.json", u"/home/u", u"my.house", u"/home/u/images/", u"/home/u/my.house.talt"},
        PathCase{P, u"/old.files/House", u"/old.files", u"House", u"/old.files/images/", u"/old.files/House.talt"},
        PathCase{P, u"House.skp", u"", u"House", u"images/", u"House.talt"},
        // A backslash is an ordinary character in a POSIX file name.
        PathCase{P, u"a\\b/C\\House.skp", u"a\\b", u"C\\House", u"a\\b/images/", u"a\\b/C\\House.talt"},
        PathCase{P, u"/House.skp", u"", u"talxmodel", u"/images/", u"/House.talt"},
        PathCase{P, u"dir/", u"dir", u"", u"dir/images/", u"dir/.talt"},
        PathCase{P, u"./House.talt", u".", u"House", u"./images/", u"./House.talt"}));

}  // namespace
}  // namespace talvorin
