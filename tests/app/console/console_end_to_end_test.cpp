// The console program end to end on the fixture scenes: the model file read back, the images.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "modelfile/model_check.h"
#include "modelfile/model_reader.h"
#include "sdk/substitute/images/jpeg_files.h"
#include "test_paths.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>

namespace talvorin {
namespace {

struct ConsoleRun {
  int status = -1;
  std::string stderrText;
  ReadResult model;
};

// Copies the fixture scene and the images into a fresh folder and converts it there.
ConsoleRun Convert(const test::TempDir& dir, const std::string& fixture) {
  for (const char* name : {"checker.png", "glass.png"}) {
    std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / name, dir.Path() / name);
  }
  std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / (fixture + ".json"),
                             dir.Path() / (fixture + ".json"));
  const auto errors = dir.Path() / "stderr.txt";
  const std::string command = std::string("'") + test::paths::kImportExe + "' '" +
                              (dir.Path() / (fixture + ".json")).string() + "' 2>'" + errors.string() + "'";
  ConsoleRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto bytes = test::ReadBytes(errors);
  run.stderrText.assign(bytes.begin(), bytes.end());
  run.model = ReadModelFile(dir.Path() / (fixture + ".talt"));
  return run;
}

float TriangleArea(const MeshData& mesh, std::size_t firstIndex) {
  const Vector3& a = mesh.vertices[mesh.indices[firstIndex]].position;
  const Vector3& b = mesh.vertices[mesh.indices[firstIndex + 1]].position;
  const Vector3& c = mesh.vertices[mesh.indices[firstIndex + 2]].position;
  const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
}

void ExpectIndicesInRange(const MeshData& mesh) {
  for (std::int32_t index : mesh.indices) {
    EXPECT_GE(index, 0);
    EXPECT_LT(index, mesh.vertexCount);
  }
}

TEST(ConsoleEndToEnd, TexturedCubePlacedTwiceOnceMirrored) {
  test::TempDir dir;
  const ConsoleRun run = Convert(dir, "textured_cube");
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText, "");
  ASSERT_EQ(run.model.error, ReadError::None) << Describe(run.model.error);
  ASSERT_EQ(run.model.model.meshCount, 2);

  // Five faces take the group's texture on both sides, in both placements; the top is painted.
  const MeshData& textured = *run.model.model.meshes[0];
  EXPECT_EQ(TextOf(textured.textureName), u"textured_cube0tex.jpg");
  EXPECT_EQ(textured.color, (Vector3{255, 255, 255}));
  EXPECT_EQ(textured.vertexCount, 5 * 2 * 2 * 4);
  EXPECT_EQ(textured.indexCount, 5 * 2 * 2 * 6);
  const MeshData& painted = *run.model.model.meshes[1];
  EXPECT_EQ(TextOf(painted.textureName), u"");
  EXPECT_EQ(painted.color, (Vector3{0.2f, 0.4f, 1.0f}));
  EXPECT_EQ(painted.vertexCount, 16);
  ExpectIndicesInRange(textured);
  ExpectIndicesInRange(painted);

  // The mirrored copy spans x from 90 to 100 inches, in output units.
  float minX = 1e9f, maxX = -1e9f;
  for (const Vertex& v : textured.vertices) {
    minX = std::min(minX, v.position.x);
    maxX = std::max(maxX, v.position.x);
    EXPECT_NEAR(std::sqrt(v.normal.x * v.normal.x + v.normal.y * v.normal.y + v.normal.z * v.normal.z), 1.0f, 1e-6f);
  }
  EXPECT_EQ(minX, 0.0f);
  EXPECT_NEAR(maxX, 25.4f, 1e-4f);

  const auto jpeg = test::ReadBytes(dir.Path() / "images" / "textured_cube0tex.jpg");
  int w = 0, h = 0, n = 0;
  ASSERT_EQ(stbi_info_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, &n), 1);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(8, 4));
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.Path() / "images"), std::filesystem::directory_iterator()),
      1);
}

TEST(ConsoleEndToEnd, FaceWithAHole) {
  test::TempDir dir;
  const ConsoleRun run = Convert(dir, "face_with_hole");
  EXPECT_EQ(run.status, 0) << run.stderrText;
  ASSERT_EQ(run.model.error, ReadError::None);
  ASSERT_EQ(run.model.model.meshCount, 1) << "the back takes the front's appearance and merges";
  const MeshData& mesh = *run.model.model.meshes[0];
  EXPECT_EQ(mesh.vertexCount, 16);
  ASSERT_EQ(mesh.indexCount, 2 * 8 * 3);
  ExpectIndicesInRange(mesh);
  float area = 0;
  for (std::size_t k = 0; k < 24; k += 3) area += TriangleArea(mesh, k);
  EXPECT_NEAR(area, (100.0f - 16.0f) * 0.254f * 0.254f, 1e-4f) << "the square less the hole";
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "images"));
}

TEST(ConsoleEndToEnd, HiddenFaceLeavesNoTrace) {
  test::TempDir dir;
  const ConsoleRun run = Convert(dir, "hidden_face");
  EXPECT_EQ(run.status, 0) << run.stderrText;
  ASSERT_EQ(run.model.error, ReadError::None);
  ASSERT_EQ(run.model.model.meshCount, 1);
  EXPECT_EQ(run.model.model.meshes[0]->vertexCount, 6);
  EXPECT_EQ(run.model.model.meshes[0]->vertices[0].position.z, 5 * 0.254f);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "images")) << "the hidden face's texture is not exported";
}

TEST(ConsoleEndToEnd, MissingTextureImageIsReportedAfterTheWalk) {
  test::TempDir dir;
  dir.Write("broken.json", R"({"materials": [{"name": "t", "texture": {"file": "gone.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "t"}}]}})");
  const std::string command = std::string(test::paths::kImportExe) + " '" + (dir.Path() / "broken.json").string() +
                              "' 2>'" + (dir.Path() / "err.txt").string() + "'";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const auto err = test::ReadBytes(dir.Path() / "err.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "TALVORIN Import: Some textures could not be written to: " + (dir.Path() / "images").string() + "/\n  \"t\": " +
                (dir.Path() / "gone.png").string() + ": not found\n");
  const ReadResult model = ReadModelFile(dir.Path() / "broken.talt");
  ASSERT_EQ(model.error, ReadError::None);
  EXPECT_EQ(TextOf(model.model.meshes[0]->textureName), u"") << "no record names a file that was not written";
  const auto bytes = test::ReadBytes(dir.Path() / "broken.talt");
  const ModelCheck check = CheckModelFile(bytes, dir.Path() / "images");
  EXPECT_TRUE(check.problems.empty()) << "talt-info --check passes";
}

// A damaged PNG is told in our words alone: libpng's own error text never reaches the console.
TEST(ConsoleEndToEnd, DamagedPngIsToldInOurWordsOnly) {
  test::TempDir dir;
  const auto png = test::ReadBytes(std::filesystem::path(test::paths::kFixtures) / "checker.png");
  std::string damaged(png.begin(), png.end());
  const std::size_t data = damaged.find("IDAT");
  ASSERT_NE(data, std::string::npos);
  damaged[data + 6] = static_cast<char>(damaged[data + 6] ^ 0x5A);  // inside its compressed data
  dir.Write("damaged.png", damaged);
  dir.Write("m.json", R"({"materials": [{"name": "t", "texture": {"file": "damaged.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "t"}}]}})");
  const std::string command = std::string(test::paths::kImportExe) + " -q '" + (dir.Path() / "m.json").string() +
                              "' 2>'" + (dir.Path() / "err.txt").string() + "'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  const auto err = test::ReadBytes(dir.Path() / "err.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "TALVORIN Import: Some textures could not be written to: " + (dir.Path() / "images").string() + "/\n  \"t\": " +
                (dir.Path() / "damaged.png").string() + ": not an image\n");
}

// A texture that the memory budget refuses fails alone: the geometry is written, and the message
// names the texture and why. Here a megabyte of run-length TGA that decodes to 108 MB, under a
// budget of 64 MB.
TEST(ConsoleEndToEnd, TextureOverTheMemoryBudgetFailsAlone) {
  test::TempDir dir;
  std::string tga("\0\0\x0A\0\0\0\0\0\0\0\0\0\x70\x17\x70\x17\x18\x20", 18);  // 6000 x 6000, 24 bits
  for (long left = 6000L * 6000L; left > 0; left -= 128) tga += std::string("\xFF\x28\x50\xA0", 4);
  dir.Write("big.tga", tga);
  dir.Write("m.json", R"({"materials": [{"name": "big", "texture": {"file": "big.tga"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "big"}}]}})");
  const std::string command = "TALVORIN_MEMORY_BUDGET_MB=64 '" + std::string(test::paths::kImportExe) + "' -q '" +
                              (dir.Path() / "m.json").string() + "' 2>'" + (dir.Path() / "err.txt").string() + "'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  const auto err = test::ReadBytes(dir.Path() / "err.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "TALVORIN Import: Some textures could not be written to: " + (dir.Path() / "images").string() + "/\n  \"big\": " +
                (dir.Path() / "big.tga").string() +
                ": needs more memory than the budget of 64 MB (TALVORIN_MEMORY_BUDGET_MB raises it)\n");
  const ReadResult model = ReadModelFile(dir.Path() / "m.talt");
  ASSERT_EQ(model.error, ReadError::None);
  EXPECT_EQ(model.model.meshCount, 1) << "the geometry is written";
}

// Models "x" and "x1" in one folder both name an image x10tex.jpg (x's 11th texture, x1's first):
// the run keeps the one that the model first in its order wrote, with one process or two, and
// the other model says so and converts its face untextured.
TEST(ConsoleEndToEnd, TextureNamesOfTwoModelsThatMeetAreNotReplaced) {
  for (const char* jobs : {"1", "2"}) {
    test::TempDir dir;
    for (const char* name : {"checker.png", "glass.png"}) {
      std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / name, dir.Path() / name);
    }
    std::string materials, faces;
    for (int i = 0; i < 11; ++i) {
      const std::string name = "m" + std::to_string(i);
      materials += std::string(i ? ", " : "") + R"({"name": ")" + name + R"(", "texture": {"file": "checker.png"}})";
      faces += std::string(i ? ", " : "") + R"({"outer": [[0,0,)" + std::to_string(i) + "],[1,0," + std::to_string(i) + "],[0,1," +
               std::to_string(i) + R"(]], "front": {"material": ")" + name + R"("}})";
    }
    dir.Write("x.json", R"({"materials": [)" + materials + R"(], "entities": {"faces": [)" + faces + "]}}");
    dir.Write("x1.json", R"({"materials": [{"name": "glass", "texture": {"file": "glass.png"}}],
        "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "glass"}}]}})");
    const std::string command = std::string("'") + test::paths::kImportExe + "' -q -j " + jobs + " '" +
                                dir.Path().string() + "' 2>'" + (dir.Path() / "err.txt").string() + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << jobs;
    const auto err = test::ReadBytes(dir.Path() / "err.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              (dir.Path() / "x1.json").string() + ": TALVORIN Import: Some textures could not be written to: " +
                  (dir.Path() / "images").string() + "/\n  \"glass\": " + (dir.Path() / "glass.png").string() +
                  ": another model of this run wrote an image file of the same name (convert the two into separate "
                  "folders)\n")
        << jobs;
    // x's eleventh image is checker's, as its first is.
    EXPECT_EQ(test::ReadBytes(dir.Path() / "images" / "x10tex.jpg"), test::ReadBytes(dir.Path() / "images" / "x0tex.jpg"))
        << jobs;
    const ReadResult x1 = ReadModelFile(dir.Path() / "x1.talt");
    ASSERT_EQ(x1.error, ReadError::None);
    ASSERT_EQ(x1.model.meshCount, 1);
    EXPECT_TRUE(TextOf(x1.model.meshes[0]->textureName).empty()) << "the face is converted untextured";
  }
}

// Two progressive 4096² images each hold 48 MB of coefficients while they decode (and some 16 MB
// for the JPEG being written): on two texture workers under a 100 MB budget the second is
// refused, and its writer converts it once the first is done, instead of failing it while the
// other still holds its memory.
TEST(ConsoleEndToEnd, ImagesTheBudgetHoldsOneAtATimeAreAllWritten) {
  test::TempDir dir;
  const std::vector<unsigned char> jpeg = substitute::test::Jpeg(4096, 4096, true, 2, false, true);
  const std::string bytes(jpeg.begin(), jpeg.end());
  dir.Write("a.jpg", bytes);
  dir.Write("b.jpg", bytes);
  dir.Write("m.json", R"({"materials": [{"name": "a", "texture": {"file": "a.jpg"}}, {"name": "b", "texture": {"file": "b.jpg"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "a"}},
                             {"outer": [[0,0,1],[1,0,1],[0,1,1]], "front": {"material": "b"}}]}})");
  const std::string command = "TALVORIN_MEMORY_BUDGET_MB=100 '" + std::string(test::paths::kImportExe) + "' -q '" +
                              (dir.Path() / "m.json").string() + "' 2>'" + (dir.Path() / "err.txt").string() + "'";
  // Which worker is refused is a race: a few runs meet the case where the writer needs the
  // refused image while the other is still at work.
  for (int run = 0; run < 4; ++run) {
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
    const auto err = test::ReadBytes(dir.Path() / "err.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()), "");
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "images" / "m0tex.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "images" / "m1tex.jpg"));
  }
}

// However many textures a model has, each that the budget holds alone is written: the bytes of
// one written go back before the next (they were kept to the model's end, and the budget then
// refused the later ones, more of them the more textures came before).
TEST(ConsoleEndToEnd, ManyTexturesUnderTheBudgetAreAllWritten) {
  test::TempDir dir;
  constexpr int kTextures = 24;
  std::string materials, faces;
  for (int k = 0; k < kTextures; ++k) {
    // A run-length TGA of 2000 x 2000 pixels of one colour: a few kilobytes, several megabytes
    // while it is converted.
    std::string tga("\0\0\x0A\0\0\0\0\0\0\0\0\0\xD0\x07\xD0\x07\x18\x20", 18);
    const std::string pixel{static_cast<char>(0xFF), static_cast<char>(10 * k), 20, 30};
    for (long left = 2000L * 2000L; left > 0; left -= 128) tga += pixel;
    const std::string name = "t" + std::to_string(k), z = std::to_string(k);
    dir.Write(name + ".tga", tga);
    materials += std::string(k ? "," : "") + R"({"name": ")" + name + R"(", "texture": {"file": ")" + name + R"(.tga"}})";
    faces += std::string(k ? "," : "") + R"({"outer": [[0,0,)" + z + "],[1,0," + z + "],[0,1," + z +
             R"(]], "front": {"material": ")" + name + R"("}})";
  }
  dir.Write("m.json", R"({"materials": [)" + materials + R"(], "entities": {"faces": [)" + faces + "]}}");
  const std::string command = "TALVORIN_MEMORY_BUDGET_MB=64 '" + std::string(test::paths::kImportExe) + "' -q '" +
                              (dir.Path() / "m.json").string() + "' 2>'" + (dir.Path() / "err.txt").string() + "'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  const auto err = test::ReadBytes(dir.Path() / "err.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()), "");
  for (int k = 0; k < kTextures; ++k) {
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "images" / ("m" + std::to_string(k) + "tex.jpg"))) << k;
  }
}

// A name from the model reaches the console with its control characters escaped: it cannot forge
// a line of its own or send the terminal commands.
TEST(ConsoleEndToEnd, NamesFromTheModelArePrintedWithControlsEscaped) {
  test::TempDir dir;
  dir.Write("forged.json", R"({"materials": [{"name": "m\nTALVORIN Import: forged\u001b[31m",
      "texture": {"file": "gone.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "m\nTALVORIN Import: forged\u001b[31m"}}]}})");
  const std::string command = std::string(test::paths::kImportExe) + " '" + (dir.Path() / "forged.json").string() +
                              "' 2>'" + (dir.Path() / "err.txt").string() + "'";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const auto err = test::ReadBytes(dir.Path() / "err.txt");
  const std::string text(err.begin(), err.end());
  EXPECT_NE(text.find("  \"m\\x0ATALVORIN Import: forged\\x1B[31m\": "), std::string::npos) << text;
  EXPECT_EQ(text.find("\nTALVORIN Import: forged"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
}

// On a terminal a spinner runs; it is cleared before each message and at the end. `script` gives
// the program a terminal and copies what it shows.
TEST(ConsoleEndToEnd, SpinnerOnATerminalIsClearedBeforeMessagesAndAtTheEnd) {
  test::TempDir dir;
  const auto input = dir.Path() / "missing.json";
  const std::string command = "script -qec \"'" + std::string(test::paths::kImportExe) + "' '" + input.string() +
                              "'\" /dev/null > '" + (dir.Path() / "screen.txt").string() + "'";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1) << "script passes the program's exit status on";
  const auto bytes = test::ReadBytes(dir.Path() / "screen.txt");
  const std::string screen(bytes.begin(), bytes.end());
  const std::string clear = "\r\033[K";
  EXPECT_NE(screen.find("Importing: 0 faces read"), std::string::npos) << screen;
  EXPECT_NE(screen.find(clear + "SketchUp Import: Unable to import model, Error code: 7"), std::string::npos) << screen;
  EXPECT_EQ(screen.substr(screen.size() - clear.size()), clear) << "the last thing drawn clears the line";
}

// One image named by four materials gets four files; the bytes of images one model may write are
// bounded (a small file could otherwise fill a disk), and those past the bound are listed as not
// written, saying how the bound is raised.
TEST(ConsoleEndToEnd, ImagesPastTheModelsBudgetOfBytesAreNotWritten) {
  test::TempDir dir;
  std::vector<unsigned char> noise(512 * 512 * 3);
  unsigned state = 12345;
  for (unsigned char& byte : noise) byte = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 23);
  ASSERT_NE(stbi_write_png((dir.Path() / "noise.png").c_str(), 512, 512, 3, noise.data(), 512 * 3), 0);
  std::string materials, faces;
  for (int k = 0; k < 4; ++k) {
    const std::string name = "m" + std::to_string(k), x = std::to_string(2 * k);
    materials += std::string(k ? "," : "") + R"({"name": ")" + name + R"(", "texture": {"file": "noise.png"}})";
    faces += std::string(k ? "," : "") + R"({"outer": [[)" + x + R"(,0,0],[)" + x + R"(.5,0,0],[)" + x +
             R"(,1,0]], "front": {"material": ")" + name + R"("}})";
  }
  dir.Write("noise.json", R"({"materials": [)" + materials + R"(], "entities": {"faces": [)" + faces + "]}}");
  const auto run = [&](const std::string& environment) {
    std::filesystem::remove_all(dir.Path() / "images");
    const std::string command = "cd '" + dir.Path().string() + "' && " + environment + " '" +
                                test::paths::kImportExe + "' -q noise.json 2>err.txt";
    const int raw = std::system(command.c_str());
    const auto err = test::ReadBytes(dir.Path() / "err.txt");
    std::size_t files = 0, bytes = 0;
    if (std::filesystem::exists(dir.Path() / "images")) {
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "images")) {
        ++files;
        bytes += entry.file_size();
      }
    }
    return std::make_tuple(WEXITSTATUS(raw), std::string(err.begin(), err.end()), files, bytes);
  };
  const auto [status, err, files, bytes] = run("");
  EXPECT_EQ(status, 0) << err;
  ASSERT_EQ(files, 4u) << "a file for each material";
  ASSERT_GT(bytes, 1u << 20) << "the four together are more than the budget below";
  const auto [boundStatus, boundErr, boundFiles, boundBytes] = run("TALVORIN_IMAGE_BUDGET_MB=1");
  EXPECT_EQ(boundStatus, 1);
  EXPECT_LT(boundFiles, 4u);
  EXPECT_GT(boundFiles, 0u) << "the first fit";
  EXPECT_LE(boundBytes, std::size_t{1} << 20);
  EXPECT_NE(boundErr.find("past the limit on the bytes of images written for one model (TALVORIN_IMAGE_BUDGET_MB raises it)"),
            std::string::npos)
      << boundErr;
}

// A run of several models shows on a terminal which one it is at and how long the rest will take,
// and ends with a line that counts what became of them (not with -q, nor for one model).
TEST(ConsoleEndToEnd, SeveralModelsSayHowFarTheRunIsAndHowItEnded) {
  test::TempDir dir;
  const std::string triangle = R"({"entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]]}]}})";
  dir.Write("a.json", triangle);
  dir.Write("b.json", triangle);
  dir.Write("c.json", "{\"entities\": ");
  const auto run = [&](const std::string& arguments) {
    const std::string command = "cd '" + dir.Path().string() + "' && script -qec \"'" +
                                std::string(test::paths::kImportExe) + "' -j 1 " + arguments + "\" /dev/null > screen.txt";
    (void)std::system(command.c_str());
    const auto bytes = test::ReadBytes(dir.Path() / "screen.txt");
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string screen = run("a.json b.json c.json");
  // Several models go through a worker even one at a time: no count of faces read there.
  EXPECT_NE(screen.find("[1/3] a.json: Importing"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("faces read"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[2/3] b.json, about "), std::string::npos) << screen;
  EXPECT_NE(screen.find("[3/3] c.json, about "), std::string::npos) << screen;
  EXPECT_NE(screen.find("talvorin-import: 3 models: 2 converted, 0 converted with messages, 1 failed ("),
            std::string::npos)
      << screen;
  EXPECT_EQ(run("-q a.json b.json c.json").find("3 models"), std::string::npos) << "not with -q";
  const std::string one = run("a.json");
  EXPECT_EQ(one.find("models:"), std::string::npos) << one;
  EXPECT_EQ(one.find("[1/1]"), std::string::npos) << one;
}

// Arguments that are not model files (nor folders) are a usage error, and no model file is written
// for them ("/dev/null.talt", say).
TEST(ConsoleEndToEnd, ArgumentsThatAreNotModelFilesWriteNothing) {
  test::TempDir dir, errors;
  std::filesystem::create_directory(dir.Path() / "sub");
  const bool deviceModelBefore = std::filesystem::exists("/dev/null.talt");
  struct Case {
    const char* argument;  // as the shell takes it
    std::string says;
  };
  for (const Case& c : {Case{"''", "an empty name is not a model file"},
                        Case{"-", "- is not a model file (standard input is not read)"},
                        Case{"/dev/null", "/dev/null is not a model file"}}) {
    const std::string command =
        "cd '" + dir.Path().string() + "' && '" + test::paths::kImportExe + "' " + c.argument + " 2>'" + (errors.Path() / "err.txt").string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2) << c.argument;
    const auto err = test::ReadBytes(errors.Path() / "err.txt");
    const std::string expected = "talvorin-import: " + c.says + "\nusage: talvorin-import";
    EXPECT_EQ(std::string(err.begin(), err.end()).substr(0, expected.size()), expected) << c.argument;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) written.push_back(entry.path().filename());
    EXPECT_EQ(written, std::vector<std::string>{"sub"}) << c.argument;
  }
  EXPECT_EQ(std::filesystem::exists("/dev/null.talt"), deviceModelBefore);
}

// Both programs' options: what each prints where, and the exit status.
struct OptionCase {
  const char* name;
  const char* program;    // test::paths::kImportExe or test::paths::kTaltInfoExe
  std::string arguments;  // as the shell takes them
  int status;
  std::string stdoutStart;  // what standard output starts with
  std::string stderrStart;  // what standard error starts with
};

class ProgramOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOptions, ExitStatusAndOutput) {
  const OptionCase& c = GetParam();
  test::TempDir dir;
  dir.Write("--help.json", "{}");  // a model that is named like an option
  ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);  // a file no reader may wait on
  const std::string command = "cd '" + dir.Path().string() + "' && '" + c.program + "' " + c.arguments + " >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), c.status);
  const auto out = test::ReadBytes(dir.Path() / "out.txt"), err = test::ReadBytes(dir.Path() / "err.txt");
  EXPECT_EQ(std::string(out.begin(), out.end()).substr(0, c.stdoutStart.size()), c.stdoutStart);
  EXPECT_EQ(std::string(err.begin(), err.end()).substr(0, c.stderrStart.size()), c.stderrStart);
}

// --help ends with the formats this build reads, so a user knows before trying a file.
TEST(ConsoleEndToEnd, HelpNamesTheFormatsThisBuildReads) {
  test::TempDir dir;
  const std::string command = std::string("'") + test::paths::kImportExe + "' --help >'" +
                              (dir.Path() / "out.txt").string() + "'";
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  const auto out = test::ReadBytes(dir.Path() / "out.txt");
  const std::string text(out.begin(), out.end());
#ifdef TALVORIN_WITH_SKP
  const std::string formats =
      "  model files this build reads: .json .skp .dae .gltf .glb .obj .fbx .3ds .ply .stl .off\n";
#else
  const std::string formats = "  model files this build reads: .json .dae .gltf .glb .obj .fbx .3ds .ply .stl .off\n";
#endif
  ASSERT_GE(text.size(), formats.size());
  EXPECT_EQ(text.substr(text.size() - formats.size()), formats);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramOptions,
    testing::Values(
        OptionCase{"ImportHelp", test::paths::kImportExe, "--help", 0, "usage: talvorin-import", ""},
        OptionCase{"ImportVersion", test::paths::kImportExe, "--version", 0, "talvorin-import " TALVORIN_VERSION "\n", ""},
        OptionCase{"ImportUnknownOption", test::paths::kImportExe, "--fast x.json", 2, "",
                   "talvorin-import: unknown option --fast\nusage: talvorin-import"},
        OptionCase{"ImportNoArgument", test::paths::kImportExe, "", 2, "", "usage: talvorin-import"},
        OptionCase{"ImportShortHelp", test::paths::kImportExe, "-h", 0, "usage: talvorin-import", ""},
        OptionCase{"ImportJobsNotANumber", test::paths::kImportExe, "-j two x.json", 2, "",
                   "talvorin-import: --jobs takes a number from 1 to 256, not two\nusage: talvorin-import"},
        OptionCase{"ImportOutputWithoutFolder", test::paths::kImportExe, "x.json -o", 2, "",
                   "talvorin-import: -o needs a value\nusage: talvorin-import"},
        // A model without faces converts, and the console says so.
        OptionCase{"ImportModelNamedLikeAnOption", test::paths::kImportExe, "-- --help.json", 1,
                   "", "TALVORIN Import: The model has no faces to convert.\n"},
        OptionCase{"InfoHelp", test::paths::kTaltInfoExe, "--help", 0, "usage: talt-info", ""},
        OptionCase{"InfoGltfWithoutValue", test::paths::kTaltInfoExe, "--gltf", 2, "",
                   "talt-info: --gltf needs a value\nusage: talt-info"},
        // A control character in what talt-info prints is escaped, as the converter's are.
        OptionCase{"InfoEscapesAnOption", test::paths::kTaltInfoExe, "\"$(printf -- '--x\\033[31m')\"", 2, "",
                   "talt-info: unknown option --x\\x1B[31m\nusage: talt-info"},
        // With no option, a line per mesh: vertices, triangles, colour, texture and box.
        OptionCase{"InfoListsTheMeshes", test::paths::kTaltInfoExe,
                   std::string("'") + test::paths::kFixtures + "/golden/textured_cube.talt'", 0,
                   "2 meshes\n"
                   "      80 vertices     40 triangles  colour (255, 255, 255)  texture \"textured_cube0tex.jpg\"  box "
                   "(0, 0, 0)-(25.4, 2.54, 2.54)\n"
                   "      16 vertices      8 triangles  colour (0.2, 0.4, 1)  texture \"\"  box (0, 0, 2.54)-(25.4, "
                   "2.54, 2.54)\n",
                   ""},
        OptionCase{"InfoVersion", test::paths::kTaltInfoExe, "--version", 0, "talt-info " TALVORIN_VERSION "\n", ""},
        OptionCase{"InfoUnknownOption", test::paths::kTaltInfoExe, "--fast x.talt", 2, "",
                   "talt-info: unknown option --fast\nusage: talt-info"},
        OptionCase{"InfoNoArgument", test::paths::kTaltInfoExe, "", 2, "", "usage: talt-info"},
        OptionCase{"InfoFileNamedLikeAnOption", test::paths::kTaltInfoExe, "-- --help.json", 1, "", "--help.json: "},
        // Only regular files are read: a device or a pipe is refused at once.
        OptionCase{"InfoCheckDevice", test::paths::kTaltInfoExe, "--check /dev/zero", 1,
                   "/dev/zero: the file cannot be opened (or is not a regular file)\n", ""},
        OptionCase{"InfoCheckPipe", test::paths::kTaltInfoExe, "--check pipe", 1,
                   "pipe: the file cannot be opened (or is not a regular file)\n", ""},
        OptionCase{"InfoListDevice", test::paths::kTaltInfoExe, "/dev/zero", 1, "",
                   "/dev/zero: the file cannot be opened (or is not a regular file)"}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvorin
#endif
