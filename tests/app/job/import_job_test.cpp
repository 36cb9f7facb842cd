// The import job end to end over a recording platform: messages, exit requests, the file written.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "app/job/import_job.h"
#include "base/text/text.h"
#include "modelfile/model_reader.h"
#include "modelfile/tal_binary_model.h"
#include "sdk/substitute/c_api/refs.h"
#include "sdk/substitute/scene/scene.h"
#include "sdk/substitute/tessellation/shared_tessellation.h"
#include "test_paths.h"
#include "test_support.h"
#include "walk/convert.h"

namespace talvorin {
namespace {

// These 24 bytes are the whole model file when no mesh is written. Tests compare complete files
// with them, so an extra byte fails too, and the Unicode test takes their count as the size a file
// with a mesh must exceed.
const std::vector<unsigned char> kHeaderOnly = {'t', 'a', 'l', 'm', 'o', 'd', 'e', 'l', 0, 0, 0, 0,
                                                0,   0,   0,   0,   2,   0,   0,   0,   0, 0, 0, 0};

// Keeps the recording platform together with the return value, so a test can look at messages and
// exit requests after the import has returned.
struct JobRun {
  test::RecordingPlatform platform;
  int status;
};

// Runs the import with the input as its argument. The platform inside the returned run is the one
// the job wrote to; the status starts at 0 as a placeholder and is replaced by what RunImport
// returns. The job puts its output beside the input, with the extension changed to .talt.
JobRun Import(const std::filesystem::path& input) {
  JobRun run{test::RecordingPlatform(test::ArgumentsFor(input)), 0};
  run.status = RunImport(run.platform);
  return run;
}

// The argument list holds one entry, so there is no input path: the job returns 0 and neither
// speaks nor asks to exit.
TEST(ImportJob, NoArgumentDoesNothing) {
  test::RecordingPlatform platform({u"talvorin-import"});
  EXPECT_EQ(RunImport(platform), 0);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.exitRequests, 0) << "the window stays open";
}

// A failed open still leaves a model file, of the header alone, and a status of 1. The two exit
// requests set this path apart from the newer version and the empty model, which make one.
TEST(ImportJob, MissingFileShowsTheCodeAndWritesTheHeader) {
  test::TempDir dir;
  const JobRun run = Import(dir.Path() / "House.json");
  // An ASSERT leaves the test at once, so the reads of messages[0] below cannot reach into an
  // empty list.
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text), "Unable to import model, Error code: 7");
  EXPECT_EQ(run.platform.messages[0].details,
            std::vector<std::string>{"there is no file " + Utf8FromPath(dir.Path() / "House.json")})
      << "it says that the file is not there, and names it";
  EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "SketchUp Import");
  EXPECT_EQ(run.platform.messages[0].style, 16u);
  EXPECT_EQ(run.platform.exitRequests, 2) << "once after the message, once at the end";
  EXPECT_EQ(test::ReadBytes(dir.Path() / "House.talt"), kHeaderOnly);
  EXPECT_EQ(run.status, 1);
}

// A Windows user has no console: the box shows the reason the console prints, below its text.
TEST(ImportJob, OpenFailureBoxShowsTheReason) {
  test::TempDir dir;
  // A lone brace is a file that exists but does not parse, so the job gets past the missing file's
  // code 7 and reports 12.
  const JobRun run = Import(dir.Write("Broken.json", "{"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  const Message& message = run.platform.messages[0];
  EXPECT_EQ(test::Printable(message.text), "Unable to import model, Error code: 12");
  ASSERT_EQ(message.details, std::vector<std::string>{"the file is not valid JSON"});
  EXPECT_EQ(message.boxList, u"the file is not valid JSON");
}

// A reason longer than a box line is cut there; the console keeps all of it.
TEST(ImportJob, LongReasonIsCutInTheBoxOnly) {
  test::TempDir dir;
  std::string scene = R"({"entities": )";
  // Every round opens a group inside the entities of the one before, and the later loop closes
  // group, list and entities with "}]}". The reason names the way down to the faulty value, so 40
  // levels make it long; the 5 where a list belongs is the fault at the bottom.
  for (int level = 0; level < 40; ++level) scene += R"({"groups": [{"entities": )";
  scene += R"({"faces": 5})";
  for (int level = 0; level < 40; ++level) scene += "}]}";
  const JobRun run = Import(dir.Write("Deep.json", scene + "}"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  const Message& message = run.platform.messages[0];
  ASSERT_EQ(message.details.size(), 1u);
  // The length must be past 200, or substr below would return the whole reason and the comparison
  // would not show a cut.
  ASSERT_GT(message.details[0].size(), 200u);
  EXPECT_TRUE(message.details[0].ends_with("entities.faces is not a list")) << message.details[0];
  // The box gets the first 200 bytes of the reason and then one ellipsis character. The end of the
  // reason, which says what is wrong, is therefore found in the details alone.
  EXPECT_EQ(message.boxList, Utf16FromUtf8(message.details[0].substr(0, 200)) + u"\u2026");
}

// The model has a face that could be converted, so a file of the header alone shows that the
// version stopped the import, not a lack of faces.
TEST(ImportJob, NewerVersionShowsTheVersionMessage) {
  test::TempDir dir;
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

// A model that opens but has no face to show (none at all, only hidden ones, only lines or points)
// gives a model file of the header alone, and says so once, as a warning.
TEST(ImportJob, ModelWithoutFacesSaysSo) {
  const std::vector<std::pair<const char*, const char*>> models = {
      {"House.json", "{}"},
      {"Hidden.json", R"({"entities": {"faces": [{"hidden": true, "outer": [[0,0,0],[1,0,0],[1,1,0]]}]}})"},
      {"Lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n"},
      {"Points.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\np 1 2 3\n"},
  };
  for (const auto& [name, content] : models) {
    SCOPED_TRACE(name);
    // A fresh folder for each model: an images folder or model file left by one case cannot be
    // taken for the result of the next.
    test::TempDir dir;
    const auto input = dir.Write(name, content);
    const JobRun run = Import(input);
    ASSERT_EQ(run.platform.messages.size(), 1u);
    EXPECT_EQ(test::Printable(run.platform.messages[0].text), "The model has no faces to convert.");
    EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "TALVORIN Import");
    EXPECT_EQ(run.platform.messages[0].style, 48u);
    EXPECT_EQ(run.platform.exitRequests, 1);
    // replace_extension changes the path it is called on, so it works on a copy and the input
    // keeps its name.
    auto output = input;
    EXPECT_EQ(test::ReadBytes(output.replace_extension(".talt")), kHeaderOnly);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "images")) << "no texture, no images folder";
    EXPECT_EQ(run.status, 1);
  }
}

TEST(ImportJob, ReadOnlyFolderReportsTheWriteFailureAndKeepsTheOldFile) {
  test::TempDir dir;
  const auto input = dir.Write("House.json", "{}");
  const auto output = dir.Write("House.talt", "old model");
  // Both files have to be written before this line, since the folder then takes no new names. The
  // old file itself may still be writable, so finding its bytes unchanged below also shows that
  // the job does not open it and write in place.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Some users, such as root, are not held back by permissions. The import would then succeed in
  // writing, so the test is skipped before it runs.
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
  // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
  // path after it open.
  EXPECT_EQ(test::Printable(run.platform.messages[0].text).rfind("Unable to write model file: ", 0), 0u);
  EXPECT_EQ(run.platform.messages[0].details,
            std::vector<std::string>{"a folder is in the way: " + Utf8FromPath(dir.Path() / "House.talt")})
      << "the console says why";
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "House.talt"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "House.talt.partial"));
  EXPECT_EQ(run.status, 1);
}

// Changing the extension of House.talt to .talt gives the same path, so output and input are one
// file. The job has to refuse before it writes; the two bytes still being there proves it.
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
    // The diagonal of the 4 by 4 matrix lies at 0, 5, 10 and 15, the multiples of 5. The first
    // three hold the scale; 15 is tested first because its value is 1. The long decimal is the
    // float nearest to 0.254, widened to double. The comparison is exact, so a scale computed as
    // the double 0.254 would fail.
    const double expected = k == 15 ? 1.0 : (k % 5 == 0 ? 0.254000008106231689453125 : 0.0);
    EXPECT_EQ(base.values[k], expected) << k;
  }
}

// Accents, a space and a Chinese character stand in the folder and the file name. The output is
// looked up under the same characters, so a path that lost one on its way through the arguments
// would not be found.
TEST(ImportJob, UnicodeInputPathKeepsItsCharacters) {
  test::TempDir dir;
  const std::u16string folder = u"mod\u00E8les \u4E2D";
  const auto input = dir.Write(NativePath(folder + u"/Ma\u00EFson.json"),
                               R"({"entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[1,1,0]]}]}})");
  const JobRun run = Import(input);
  EXPECT_TRUE(run.platform.messages.empty());
  EXPECT_GT(test::ReadBytes(dir.Path() / NativePath(folder + u"/Ma\u00EFson.talt")).size(), kHeaderOnly.size());
}

// An SDK answer that cannot be true (here a mesh helper naming a vertex past those it delivered,
// spoiled by the test just before the face is read) leaves that face out and is told once, with
// how many calls it concerns.
TEST(ImportJob, SdkAnswersThatCannotBeTrueAreReported) {
  test::TempDir dir;
  const auto input = dir.Write("Two.json", R"({"entities": {"faces": [
      {"outer": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]]}, {"outer": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]]}]}})");
  test::RecordingPlatform platform(test::ArgumentsFor(input));
  std::vector<SUMeshHelperRef> held;
  // The callback runs for a face before the job reads it. It makes a mesh helper first, then
  // overwrites an index in the face's tessellation: 99 is far past the vertices of a square.
  // Storing the helper also marks the work as done, so the second face stays intact. If creation
  // fails, nothing is stored and the size check after the run tells.
  const int status = RunImport(platform, [&held](const FaceVisit& visit) {
    if (!held.empty()) return;  // the first face only
    SUMeshHelperRef helper = SU_INVALID;
    if (SUMeshHelperCreate(&helper, visit.face) != SU_ERROR_NONE) return;
    substitute::As<substitute::Face>(visit.face)->tessellation->tessellation.indices[0] = 99;
    held.push_back(helper);
  });
  // Release comes after the run and ahead of the ASSERTs, so a failed check cannot leave a helper
  // unreleased.
  for (SUMeshHelperRef& helper : held) EXPECT_EQ(SUMeshHelperRelease(&helper), SU_ERROR_NONE);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(platform.messages[0].text), "1 call of the SketchUp C API failed; the model may be incomplete.");
  EXPECT_EQ(test::Printable(platform.messages[0].caption), "TALVORIN Import");
  const ReadResult model = ReadModelFile(dir.Path() / "Two.talt");
  ASSERT_EQ(model.error, ReadError::None);
  std::int32_t indices = 0;
  for (const auto& mesh : model.model.meshes) indices += mesh->indexCount;
  // One square is two triangles of three indices, written for front and back: 12. Had the spoiled
  // face been written as well, there would be 24.
  EXPECT_EQ(indices, 2 * 2 * 3) << "the other face, both sides";
}

// Definitions that each place the one below twice, 30 levels deep: 2^30 placements from a few
// kilobytes. The walk stops at its budget with one message, and the model file holds what was read.
TEST(ImportJob, ModelTooLargeToWalkStopsWithAMessage) {
  test::TempDir dir;
  std::string definitions = R"({"name": "d0", "entities": {}})";
  for (int k = 1; k <= 30; ++k) {
    // For k = 1 this is a reference to d0, and d1 lists it twice. The doubling goes on up to d30,
    // so the text grows by one short entry a level while the placements double.
    const std::string below = R"({"definition": "d)" + std::to_string(k - 1) + R"("})";
    definitions += R"(, {"name": "d)" + std::to_string(k) + R"(", "entities": {"instances": [)" + below + ", " + below + "]}}";
  }
  const JobRun run = Import(dir.Write("Deep.json", R"({"definitions": [)" + definitions +
                                                       R"(], "entities": {"instances": [{"definition": "d30"}]}})"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text), "This model is too large to be walked completely.");
  EXPECT_EQ(test::Printable(run.platform.messages[0].caption), "TALVORIN Import");
  EXPECT_EQ(run.platform.messages[0].style, 16u);
  // d0 is empty, so the walk meets no face and the file is the header alone. The one message is
  // about the size; the warning about missing faces does not follow it.
  EXPECT_EQ(test::ReadBytes(dir.Path() / "Deep.talt"), kHeaderOnly);
  EXPECT_EQ(run.status, 1);
}

// Each texture that cannot be written gets a line: its material, the file looked for and why. A
// box lists ten and counts the rest.
TEST(ImportJob, TextureFailuresSayWhichAndWhy) {
  test::TempDir dir;
  // One pixel wider than the 16384 allowed, at three bytes a pixel. A height of 1 keeps the image
  // small while it still breaks the limit.
  const std::vector<unsigned char> row(16385 * 3, 200);
  std::string wide;
  // The image writer may hand over its output in several pieces, so they are appended to the
  // string passed as context. The lambda captures nothing, which lets it serve as a plain function
  // pointer.
  const auto append = [](void* out, void* data, int size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  ASSERT_NE(stbi_write_png_to_func(append, &wide, 16385, 1, 3, row.data(), 16385 * 3), 0);
  dir.Write("wide.png", wide);
  dir.Write("text.png", "not an image");
  std::string materials = R"({"name": "large", "texture": {"file": "wide.png"}},
      {"name": "text", "texture": {"file": "text.png"}})";
  std::string faces;
  // Faces 0 and 1 use the two materials made above; from 2 on, each round adds its own material,
  // m2 to m11. That makes 12 failing textures, with materials and faces in the same order, so
  // detail i belongs to round i.
  for (int i = 0; i < 12; ++i) {
    const char* image = i == 2 ? "" : "gone.png";  // m2 names no file at all
    if (i >= 2) materials += R"(, {"name": "m)" + std::to_string(i) + R"(", "texture": {"file": ")" + image + R"("}})";
    const std::string name = i == 0 ? "large" : i == 1 ? "text" : "m" + std::to_string(i);
    faces += std::string(i ? ", " : "") + R"({"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": ")" + name +
             R"("}})";
  }
  const JobRun run =
      Import(dir.Write("T.json", R"({"materials": [)" + materials + R"(], "entities": {"faces": [)" + faces + "]}}"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  const Message& message = run.platform.messages[0];
  const auto file = [&](const char* name) { return Utf8FromPath(dir.Path() / name); };
  EXPECT_EQ(test::Printable(message.text).rfind("Some textures could not be written to: " + file("images"), 0), 0u);
  ASSERT_EQ(message.details.size(), 12u);
  EXPECT_EQ(message.details[0], "\"large\": " + file("wide.png") + ": too large (more than 16384 pixels wide or high, or a file of more than 1 GB)");
  EXPECT_EQ(message.details[1], "\"text\": " + file("text.png") + ": not an image");
  EXPECT_EQ(message.details[2], "\"m2\": the material names no image file");
  EXPECT_EQ(message.details[11], "\"m11\": " + file("gone.png") + ": not found");
  std::string listed;
  // Each of the ten listed lines ends in a newline, which also parts the last one from the count:
  // 12 failures less 10 listed leaves "and 2 more". The details keep all 12.
  for (std::size_t i = 0; i < 10; ++i) listed += message.details[i] + "\n";
  EXPECT_EQ(test::Printable(message.boxList), listed + "and 2 more");
  EXPECT_EQ(run.status, 1);
}

// A face whose position, normal or texture coordinate comes out of its transform not finite is left
// out whole, and the user is told once how many were; the other faces are written.
TEST(ImportJob, FacesWithValuesThatAreNotFiniteAreLeftOutAndCounted) {
  test::TempDir dir;
  const std::string good = R"({"outer": [[0,0,0],[1,0,0],[0,1,0]]})";
  // The first bad face has a corner at 1e308, finite as read but far beyond single precision. The
  // second has texture coordinates whose third value, the divisor, is 0 at two corners.
  const std::string faces = good + R"(,
      {"outer": [[0,0,0],[1e308,0,0],[0,1,0]]},
      {"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "m", "stq": [[0,0,0],[1,0,0],[0,1,1]]}})";
  // Both groups hold the same good face, so the transform alone spoils it: one flattens it to a
  // point, which has no normal, the other scales it by 1e300. With the two faces above, that makes
  // the 4 in the message.
  const std::string groups = R"({"transform": [0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,1], "entities": {"faces": [)" + good +
                             R"(]}}, {"transform": [1e300,0,0,0, 0,1e300,0,0, 0,0,1e300,0, 0,0,0,1], "entities": {"faces": [)" +
                             good + "]}}";
  const JobRun run = Import(dir.Write("F.json", R"({"materials": [{"name": "m", "color": [10, 20, 30]}],
      "entities": {"faces": [)" + faces + R"(], "groups": [)" + groups + "]}}"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  EXPECT_EQ(test::Printable(run.platform.messages[0].text),
            "4 faces were left out: their positions, normals or texture coordinates are not all finite numbers.");
  EXPECT_EQ(run.status, 1);
  const ReadResult model = ReadModelFile(dir.Path() / "F.talt");
  ASSERT_EQ(model.model.meshes.size(), 1u);
  // Three corners for each of two sides. A left-out face that still delivered some vertices would
  // raise the number.
  EXPECT_EQ(model.model.meshes[0]->vertexCount, 6) << "the good face's two sides";
}

TEST(ImportJob, TextureThatCannotBeWrittenSaysSo) {
  test::TempDir dir;
  // A plain file takes the name of the folder the textures go to, so that folder cannot be made.
  // The image copied next is a real one, so the failure comes from writing and not from reading.
  dir.Write("images", "a file where the folder should be");
  const auto checker = test::ReadBytes(std::filesystem::path(test::paths::kFixtures) / "checker.png");
  dir.Write("checker.png", std::string(checker.begin(), checker.end()));
  const JobRun run = Import(dir.Write("T.json", R"({"materials": [{"name": "c", "texture": {"file": "checker.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "c"}}]}})"));
  ASSERT_EQ(run.platform.messages.size(), 1u);
  ASSERT_EQ(run.platform.messages[0].details.size(), 1u);
  EXPECT_EQ(run.platform.messages[0].details[0], "\"c\": " + Utf8FromPath(dir.Path() / "checker.png") + ": cannot write");
  // With a single failure the box list is that line itself, without a newline or a count after it.
  EXPECT_EQ(test::Printable(run.platform.messages[0].boxList), run.platform.messages[0].details[0]);
}

}  // namespace
}  // namespace talvorin
