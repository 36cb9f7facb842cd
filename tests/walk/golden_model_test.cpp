// Whole conversions of fixtures compared byte for byte with model files kept from a known-good
// build. A difference in any byte fails, and the listing of both files shows where to look.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/text/text.h"
#include "modelfile/model_reader.h"
#include "test_paths.h"
#include "test_support.h"
#include "walk/convert.h"

namespace talvorin {
namespace {

// What talt-info prints: a line per mesh record.
std::string Listing(const std::filesystem::path& file) {
  // An unreadable or absent file yields the error's description instead of a listing, so this can
  // be used in a failure message whatever state the file is in.
  const ReadResult read = ReadModelFile(file);
  if (read.error != ReadError::None) return std::string(Describe(read.error));
  std::string out = std::to_string(read.model.meshCount) + " meshes\n";
  for (const auto& mesh : read.model.meshes) {
    char line[256];
    // snprintf cuts the line at 255 characters, so a very long texture name loses its end and the
    // newline.
    std::snprintf(line, sizeof line, "  %d vertices %d indices colour (%g, %g, %g) texture \"%s\"\n",
                  mesh->vertexCount, mesh->indexCount, mesh->color.x, mesh->color.y, mesh->color.z,
                  Utf8FromUtf16(TextOf(mesh->textureName)).c_str());
    out += line;
  }
  return out;
}

class GoldenModel : public testing::TestWithParam<const char*> {};

TEST_P(GoldenModel, ConvertsToTheKeptBytes) {
  const std::string name = GetParam();
  test::TempDir dir;
  // The conversion writes its output beside its input, so it runs on copies and leaves the
  // fixtures folder alone. Subfolders are skipped, which keeps the golden files out of the folder
  // where the output is looked for.
  for (const auto& entry : std::filesystem::directory_iterator(test::paths::kFixtures)) {
    if (entry.is_regular_file()) std::filesystem::copy(entry.path(), dir.Path() / entry.path().filename());
  }
  const std::filesystem::path input = dir.Path() / (name + ".json");
  // Element 0 is the program name, element 1 the input path.
  const InputPaths paths = DeriveInputPaths(test::ArgumentsFor(input)[1], kNativePathStyle);

  SUInitialize();
  SUModelRef model = SU_INVALID;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_EQ(SUModelCreateFromFile(&model, Utf8FromUtf16(test::ArgumentsFor(input)[1]).c_str()), SU_ERROR_NONE);
#pragma GCC diagnostic pop
  struct : ConversionObserver {} quiet;
  const ConversionReport report = Convert(model, paths, quiet);
  (void)SUModelRelease(&model);
  SUTerminate();
  // Checked once the model is released and the library shut down, so stopping here leaves neither
  // open. Without a saved file the comparison below would mean nothing.
  ASSERT_EQ(report.saveError, SaveError::None);
  EXPECT_EQ(report.unexpectedApiFailures, 0u);

  const std::filesystem::path golden = std::filesystem::path(test::paths::kFixtures) / "golden" / (name + ".talt");
  const std::filesystem::path written = dir.Path() / (name + ".talt");
  // Comparing inside EXPECT_TRUE keeps raw bytes out of the failure text; the two listings are
  // built only when the comparison fails.
  EXPECT_TRUE(test::ReadBytes(written) == test::ReadBytes(golden))
      << "written:\n" << Listing(written) << "kept:\n" << Listing(golden);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenModel, testing::Values("textured_cube", "face_with_hole"));

}  // namespace
}  // namespace talvorin
