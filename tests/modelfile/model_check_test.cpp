// talt-info --check's checker: a sound file has no problem; each spoil of one field is reported
// with its byte offset and field, and no count makes it read or allocate past the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "base/numbers/little_endian.h"
#include "base/text/text.h"
#include "modelfile/model_check.h"
#include "modelfile/tal_binary_model.h"
#include "test_support.h"

namespace talvorin {
namespace {

using Bytes = std::vector<unsigned char>;

// Offsets in the file of one textured triangle record.
constexpr std::size_t kTexture = 24 + 76, kNormalMap = 24 + 1100, kVertexCount = 24 + 4176;
// A vertex takes 56 bytes, so three of them put the index count at 4204 + 168 = 4372 and the
// indices at 4376. The expected messages below spell these sums out as plain numbers, so a layout
// change has to alter both.
constexpr std::size_t kVertices = kVertexCount + 4, kIndexCount = kVertices + 3 * 56, kIndices = kIndexCount + 4;
// Three indices of 4 bytes and the mesh name of 1024 close the file at 4376 + 12 + 1024 = 5412.
constexpr std::size_t kEnd = kIndices + 12 + 1024;

// A sound file of one textured triangle, and its texture in images/ beside it.
class ModelCheckTest : public testing::Test {
 protected:
  // The spoils write at fixed offsets without checking bounds, so the size is asserted here: a
  // fatal failure in SetUp keeps the test body from running on a file laid out differently.
  void SetUp() override {
    const BinaryModel model = test::OneTexturedTriangle(u"m0tex.jpg");
    ASSERT_EQ(TalBinaryModel::Save(dir_.Path() / "m.talt", &model), SaveError::None);
    bytes_ = test::ReadBytes(dir_.Path() / "m.talt");
    ASSERT_EQ(bytes_.size(), kEnd);
    dir_.Write("images/m0tex.jpg", "not looked into");
  }

  // Turns each kept problem into one line, in the order reported, so that offset, field and text
  // are compared together. Problems that were counted but not kept do not show up here.
  std::vector<std::string> Lines(const Bytes& bytes) const {
    const ModelCheck check = CheckModelFile(bytes, dir_.Path() / "images");
    std::vector<std::string> lines;
    for (const auto& p : check.problems) lines.push_back("byte " + std::to_string(p.offset) + ": " + p.field + ": " + p.what);
    return lines;
  }

  test::TempDir dir_;
  Bytes bytes_;
};

TEST_F(ModelCheckTest, SoundFileHasNoProblem) { EXPECT_TRUE(Lines(bytes_).empty()); }

struct Spoil {
  const char* name;
  std::function<void(Bytes&, const std::filesystem::path& folder)> spoil;
  std::string expected;  // one of the lines reported
};

class ModelCheckSpoiled : public ModelCheckTest, public testing::WithParamInterface<Spoil> {};

// The expected line has to be among those reported, not alone: one spoiled field may upset what is
// read after it. On a mismatch the whole list is printed.
TEST_P(ModelCheckSpoiled, ReportsTheFieldAndOffset) {
  Bytes bytes = bytes_;
  GetParam().spoil(bytes, dir_.Path());
  const std::vector<std::string> lines = Lines(bytes);
  EXPECT_NE(std::find(lines.begin(), lines.end(), GetParam().expected), lines.end())
      << testing::PrintToString(lines);
}

// Overwrites four bytes in place, low byte first, so the file keeps its size; the caller has to
// keep at + 4 within the bytes.
void PutI32(Bytes& b, std::size_t at, std::int32_t v) { le::PutI32(&b[at], v); }
void PutF32(Bytes& b, std::size_t at, float v) { le::PutF32(&b[at], v); }

// The numbers in the messages follow from the offsets above: after the vertex count 5412 - 4204 =
// 1208 bytes are left, after the index count 5412 - 4376 = 1036. The two huge counts would
// overflow 32 bits once multiplied by the element size (1 << 30 indices of 4 bytes are 2^32). A
// bad float is reported at the start of its field, not at the component: the NaN goes to 4264, the
// y of vertex 1, and the report says 4260.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelCheckSpoiled,
    testing::Values(
        Spoil{"Magic", [](Bytes& b, auto&) { b[0] = 'T'; }, "byte 0: magic: not \"talmodel\" followed by 8 zero bytes"},
        Spoil{"MagicPadding", [](Bytes& b, auto&) { b[12] = 1; },
              "byte 0: magic: not \"talmodel\" followed by 8 zero bytes"},
        Spoil{"Version", [](Bytes& b, auto&) { b[16] = 3; }, "byte 16: version: is 3, not 2"},
        Spoil{"NegativeMeshCount", [](Bytes& b, auto&) { PutI32(b, 20, -1); }, "byte 20: mesh count: is negative (-1)"},
        Spoil{"MeshCountBeyondTheFile", [](Bytes& b, auto&) { PutI32(b, 20, 2); },
              "byte 20: mesh count: 2 meshes do not fit: mesh 1 would start at byte 5412 of 5412"},
        Spoil{"VertexCountBeyondTheFile",
              [](Bytes& b, auto&) { PutI32(b, kVertexCount, std::numeric_limits<std::int32_t>::max()); },
              "byte 4200: mesh 0 vertex count: 2147483647 vertices do not fit in the 1208 bytes left"},
        Spoil{"NegativeVertexCount", [](Bytes& b, auto&) { PutI32(b, kVertexCount, -3); },
              "byte 4200: mesh 0 vertex count: is negative (-3)"},
        Spoil{"IndexCountBeyondTheFile", [](Bytes& b, auto&) { PutI32(b, kIndexCount, 1 << 30); },
              "byte 4372: mesh 0 index count: 1073741824 indices and the mesh name do not fit in the 1036 bytes left"},
        Spoil{"IndexCountNotAMultipleOfThree",
              [](Bytes& b, auto&) {
                // With the count at 2, the third index is cut out as well, so that the mesh name
                // still follows the indices directly and ends the file. The count's remainder is
                // then the one thing wrong.
                PutI32(b, kIndexCount, 2);
                b.erase(b.begin() + kIndices + 8, b.begin() + kIndices + 12);
              },
              "byte 4372: mesh 0 index count: 2 is not a multiple of 3"},
        Spoil{"IndexOutsideTheVertices", [](Bytes& b, auto&) { PutI32(b, kIndices + 4, 3); },
              "byte 4380: mesh 0 index 1: 3 is outside the mesh's 3 vertices"},
        Spoil{"NegativeIndex", [](Bytes& b, auto&) { PutI32(b, kIndices, -1); },
              "byte 4376: mesh 0 index 0: -1 is outside the mesh's 3 vertices"},
        Spoil{"NaNPosition", [](Bytes& b, auto&) { PutF32(b, kVertices + 56 + 4, std::nanf("")); },
              "byte 4260: mesh 0 vertex 1 position: is not finite"},
        Spoil{"InfiniteNormal",
              [](Bytes& b, auto&) { PutF32(b, kVertices + 2 * 56 + 12, std::numeric_limits<float>::infinity()); },
              "byte 4328: mesh 0 vertex 2 normal: is not finite"},
        Spoil{"InfiniteTextureCoordinate",
              [](Bytes& b, auto&) { PutF32(b, kVertices + 48 + 4, -std::numeric_limits<float>::infinity()); },
              "byte 4252: mesh 0 vertex 0 texture coordinate: is not finite"},
        Spoil{"TextWithoutTerminator",
              [](Bytes& b, auto&) {
                // Two bytes of 'a' make one nonzero unit, so none of the field's 512 units can end
                // the text.
                for (std::size_t k = 0; k < 1024; ++k) b[kNormalMap + k] = 'a';
              },
              "byte 1124: mesh 0 normal map name: has no terminating zero unit"},
        Spoil{"TrailingBytes", [](Bytes& b, auto&) { b.insert(b.end(), {1, 2, 3}); },
              "byte 5412: end: 3 bytes follow the last mesh"},
        Spoil{"ShortHeader", [](Bytes& b, auto&) { b.resize(10); },
              "byte 0: header: the file has 10 bytes, less than the 24 of a header"}),
    [](const testing::TestParamInfo<Spoil>& info) { return std::string(info.param.name); });

TEST_F(ModelCheckTest, TextureMissingFromImagesIsNamed) {
  std::filesystem::remove(dir_.Path() / "images" / "m0tex.jpg");
  const std::vector<std::string> lines = Lines(bytes_);
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 makes this a prefix test; what follows in the message is
  // left open, since the folder differs from run to run.
  EXPECT_EQ(lines[0].rfind("byte 100: mesh 0 texture name: \"m0tex.jpg\" is not in ", 0), 0u) << lines[0];
}

// A texture name with a path in it is a problem even where that path leads to a file (/etc/passwd,
// say): only files directly inside images/ belong to the model.
TEST_F(ModelCheckTest, TextureNameWithAPathIsNotAPlainFileName) {
  // The file really exists one level above images/, so "../outside.jpg" has to be refused for its
  // form and not because nothing is found there.
  dir_.Write("outside.jpg", "a file beside images/");
  // Backslash and colon are ordinary characters in file names on some systems, yet the same answer
  // is expected on each platform.
  for (const std::u16string name : {u"../outside.jpg", u"/etc/passwd", u"sub\\m0tex.jpg", u"C:m0tex.jpg", u".."}) {
    Bytes spoiled = bytes_;
    // The whole field is cleared first, or a shorter name would keep the old one's tail: ".."
    // written over "m0tex.jpg" would read "..tex.jpg".
    std::fill(spoiled.begin() + kTexture, spoiled.begin() + kTexture + 1024, 0);
    for (std::size_t i = 0; i < name.size(); ++i) le::PutU16(&spoiled[kTexture + 2 * i], name[i]);
    const std::vector<std::string> lines = Lines(spoiled);
    // One line exactly: a name refused for its form is not reported a second time as missing from
    // images/.
    ASSERT_EQ(lines.size(), 1u) << test::Printable(name);
    EXPECT_EQ(lines[0], "byte 100: mesh 0 texture name: \"" + Utf8FromUtf16(name) + "\" is not a plain file name");
  }
}

TEST(PlainFileName, OnlyANameWithoutPath) {
  // Dots, spaces and letters beyond ASCII are allowed inside a name; "a..b.jpg" shows that two
  // dots count as a path when they are the entire name.
  for (const std::u16string_view name : {u"m0tex.jpg", u"Caf\u00E9 0tex.jpg", u"a..b.jpg"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << test::Printable(name);
  }
  // A colon is refused wherever it stands, as a drive in "C:b.jpg" or a stream in "b.jpg:stream".
  for (const std::u16string_view name : {u"", u".", u"..", u"a/b.jpg", u"a\\b.jpg", u"C:b.jpg", u"b.jpg:stream"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << test::Printable(name);
  }
}

TEST_F(ModelCheckTest, KeepsTheFirstTwentyProblemsAndCountsTheRest) {
  auto mesh = std::make_unique<MeshData>();
  const float nan = std::nanf("");
  // The NaN sits in x of the position and in y of the normal. Each spoiled field gives one
  // problem, so 15 vertices give 2 * 15 = 30, and the record's empty default texture name adds
  // none.
  mesh->vertices.assign(15, Vertex{{nan, 0, 0}, {0, nan, 0}, {}, {}});
  mesh->vertexCount = 15;
  BinaryModel model = MakeEmptyModel();
  model.meshes.push_back(std::move(mesh));
  model.meshCount = 1;
  ASSERT_EQ(TalBinaryModel::Save(dir_.Path() / "nan.talt", &model), SaveError::None);
  const ModelCheck check = CheckModelFile(test::ReadBytes(dir_.Path() / "nan.talt"), dir_.Path() / "images");
  EXPECT_EQ(check.problems.size(), kKeptProblems);
  EXPECT_EQ(check.problemCount, 30u);  // a position and a normal per vertex
}

}  // namespace
}  // namespace talvorin
