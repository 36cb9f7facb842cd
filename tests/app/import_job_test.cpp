// The import job end to end over a recording platform: messages, exit requests, the file written.
#include <gtest/gtest.h>

#include "app/import_job.h"
#include "base/text.h"
#include "modelfile/model_reader.h"
#include "modelfile/tal_binary_model.h"
#include "test_support.h"
#include "walk/convert.h"

namespace talvorin {
namespace {

// The 24 bytes a run leaves when no geometry reached the model file. A failed read, a refused
// version, an empty scene and a walk that stopped early are all compared with it byte for byte, so
// one extra or changed byte fails each of those tests.
const std::vector<unsigned char> kHeaderOnly = {'t', 'a', 'l', 'm', 'o', 'd', 'e', 'l', 0, 0, 0, 0,
                                                0,   0,   0,   0,   2,   0,   0,   0,   0, 0, 0, 0};

// Keeps the platform together with the status, so a test can look at the recorded messages and
// exit requests after the job has ended.
struct JobRun {
  test::RecordingPlatform platform;
  int status;
};

JobRun Import(const std::filesystem::path& input) {
  // The job runs on the platform inside the returned struct, because what it records there is what
  // the tests read. The 0 is only a start value, replaced by the job's result on the next line.
  JobRun run{test::RecordingPlatform(test::ArgumentsFor(input)), 0};
  run.status = RunImport(run.platform);
  return run;
}

TEST(ImportJob, NoArgumentDoesNothing) {
  // The argument list holds the program name alone, so there is no input path to work on.
  test::RecordingPlatform platform({u"talvorin-import"});
  EXPECT_EQ(RunImport(platform), 0);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.exitRequests, 0) << "the window stays open";
}

TEST(ImportJob, MissingFileShowsTheCodeAndWritesTheHeader) {
  test::TempDir dir;
  const JobRun run = Import(dir.Path() / "House.json");
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text), "Unable to import model, Error code: 7");
  EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "SketchUp Import");
  EXPECT_EQ(run.platform.messages[0].style, 16u);
  EXPECT_EQ(run.platform.exitRequests, 2) << "once after the message, once at the end";
  EXPECT_EQ(test::ReadBytes(dir.Path() / "House.talt"), kHeaderOnly);
  // The status is 1 although a model file was written: the file's existence does not mean success.
  EXPECT_EQ(run.status, 1);
}

TEST(ImportJob, NewerVersionShowsTheVersionMessage) {
  test::TempDir dir;
  // The scene holds a real face, so the header-only file below shows that nothing of a refused
  // version is converted, not that there was nothing to convert.
  const JobRun run = Import(dir.Write("House.json", R"({"version": 2024, "entities": {"faces": [
      {"outer": [[0,0,0],[1,0,0],[1,1,0]]}]}})"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text),
            "Invalid version, TALVORIN only supports SketchUp 2021 and earlier");
  EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "SketchUp Import");
  EXPECT_EQ(run.platform.exitRequests, 1);
  EXPECT_EQ(test::ReadBytes(dir.Path() / "House.talt"), kHeaderOnly);
  EXPECT_EQ(run.status, 1);
}

TEST(ImportJob, EmptySceneWritesTheHeaderQuietly) {
  test::TempDir dir;
  const JobRun run = Import(dir.Write("House.json", "{}"));
  EXPECT_TRUE(run.platform.messages.empty());
  EXPECT_EQ(run.platform.exitRequests, 1);
  EXPECT_EQ(test::ReadBytes(dir.Path() / "House.talt"), kHeaderOnly);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "images")) << "no texture, no images folder";
  EXPECT_EQ(run.status, 0);
}

TEST(ImportJob, ReadOnlyFolderReportsTheWriteFailureAndKeepsTheOldFile) {
  test::TempDir dir;
  // Both files have to be written before the folder loses its write permission, or the setup
  // itself would fail.
  const auto input = dir.Write("House.json", "{}");
  const auto output = dir.Write("House.talt", "old model");
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Some users, such as root, are not held back by permissions. For them the write would succeed
  // and the expected message would never come.
  if (test::WritesIgnorePermissions(dir.Path())) GTEST_SKIP() << "this user writes into read-only folders";
  const JobRun run = Import(input);
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text),
            "Unable to write model file: " + test::Printable(test::ArgumentsFor(output)[1]));
  EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "TALVORIN Import");
  EXPECT_EQ(run.platform.messages[0].style, 16u);
  EXPECT_EQ(test::ReadBytes(output), std::vector<unsigned char>({'o', 'l', 'd', ' ', 'm', 'o', 'd', 'e', 'l'}));
  EXPECT_FALSE(std::filesystem::exists(PartialPathFor(output)));
  EXPECT_EQ(run.status, 1);
}

TEST(ImportJob, UnwritableModelFileIsReported) {
  test::TempDir dir;
  const auto input = dir.Write("House.json", "{}");
  std::filesystem::create_directory(dir.Path() / "House.talt");  // no file can replace a folder
  const JobRun run = Import(input);
  ASSERT_EQ(run.platform.messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the path after it open.
  EXPECT_EQ(test::Printable(run.platform.messages[0].text).rfind("Unable to write model file: ", 0), 0u);
  EXPECT_EQ(run.platform.messages[0].details,
            std::vector<std::string>{"a folder is in the way: " + Utf8FromPath(dir.Path() / "House.talt")})
      << "the console says why";
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "House.talt"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "House.talt.partial"));
  EXPECT_EQ(run.status, 1);
}

// The model file's name is the input's with the extension .talt, so an input already named that
// way is its own output. The job has to notice this before writing, and the input keeps its two
// bytes.
TEST(ImportJob, InputNamedLikeTheOutputIsNeverOverwritten) {
  test::TempDir dir;
  const auto input = dir.Write("House.talt", "{}");
  const JobRun run = Import(input);
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text),
            "The model file would replace the input: " + test::Printable(test::ArgumentsFor(input)[1]));
  EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "TALVORIN Import");
  EXPECT_EQ(test::ReadBytes(input), std::vector<unsigned char>({'{', '}'}));
  EXPECT_EQ(run.platform.exitRequests, 1);
  EXPECT_EQ(run.status, 1);
}

TEST(ImportJob, BaseTransformIsTheSinglePrecisionScale) {
  const SUTransformation base = BaseTransform();
  for (int k = 0; k < 16; ++k) {
    // The indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix. The first three hold the
    // scale, 15 holds 1 and the rest 0. The long decimal is exactly 0.254 rounded to single
    // precision, and the comparison is exact, so a scale computed in double precision would fail.
    const double expected = k == 15 ? 1.0 : (k % 5 == 0 ? 0.254000008106231689453125 : 0.0);
    EXPECT_EQ(base.values[k], expected) << k;
  }
}

TEST(ImportJob, UnicodeInputPathKeepsItsCharacters) {
  test::TempDir dir;
  // The names mix a space, accented letters and a character outside Latin-1, so a path squeezed
  // through a single-byte encoding on the way would not lead to the expected file.
  const std::u16string folder = u"mod\u00E8les \u4E2D";
  const auto input = dir.Write(NativePath(folder + u"/Ma\u00EFson.json"), "{}");
  const JobRun run = Import(input);
  EXPECT_TRUE(run.platform.messages.empty());
  EXPECT_EQ(test::ReadBytes(dir.Path() / NativePath(folder + u"/Ma\u00EFson.talt")), kHeaderOnly);
}

// Definitions that each place the one below twice, 30 levels deep: 2^30 placements from a few
// kilobytes. The walk stops at its budget with one message, and the model file holds what was read.
TEST(ImportJob, ModelTooLargeToWalkStopsWithAMessage) {
  test::TempDir dir;
  // The lowest definition is empty, so however many placements are walked there is no geometry,
  // which is why the file is expected to be header-only.
  std::string definitions = R"({"name": "d0", "entities": {}})";
  for (int k = 1; k <= 30; ++k) {
    const std::string below = R"({"definition": "d)" + std::to_string(k - 1) + R"("})";
    // Each level names the one below twice: d1 places d0 2 times, d2 reaches it 4 times, and d30
    // reaches it 1 073 741 824 times. The text grows by one short entry per level while the walk
    // doubles.
    definitions += R"(, {"name": "d)" + std::to_string(k) + R"(", "entities": {"instances": [)" + below + ", " + below + "]}}";
  }
  // The top level places only d30, and all the others are reached through it.
  const JobRun run = Import(dir.Write("Deep.json", R"({"definitions": [)" + definitions +
                                                       R"(], "entities": {"instances": [{"definition": "d30"}]}})"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text), "This model is too large to be walked completely.");
  EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "TALVORIN Import");
  EXPECT_EQ(run.platform.messages[0].style, 16u);
  EXPECT_EQ(test::ReadBytes(dir.Path() / "Deep.talt"), kHeaderOnly);
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace talvorin
