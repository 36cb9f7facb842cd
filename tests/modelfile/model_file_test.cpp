// The model file's byte layout, the atomic save and the reader.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <algorithm>
#include <functional>
#include <iostream>

#include "base/text/text.h"
#include "modelfile/byte_writer.h"
#include "modelfile/model_reader.h"
#include "modelfile/tal_binary_model.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace talvorin {
namespace {

using Bytes = std::vector<unsigned char>;

// The expected bytes are built here independently of the writer, field by field.
void Append(Bytes& b, std::initializer_list<unsigned> bytes) {
  // Keeps the low 8 bits of each value, so callers mask or shift beforehand to pick the byte they
  // mean.
  for (unsigned v : bytes) b.push_back(static_cast<unsigned char>(v));
}
void AppendU32(Bytes& b, std::uint32_t v) { Append(b, {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24}); }
// The bits are copied rather than the value converted, so that a negative zero or a fraction
// arrives in the file exactly as it is in memory.
void AppendF32(Bytes& b, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  AppendU32(b, v);
}
// A text field is 512 units of two bytes, low byte first, padded with zeros. Text of 512 units or
// more fills it completely and leaves no terminator.
void AppendText(Bytes& b, std::u16string_view text) {
  for (std::size_t i = 0; i < 512; ++i) {
    const unsigned u = i < text.size() ? text[i] : 0;
    Append(b, {u & 0xFF, u >> 8});
  }
}

// The top byte is widened to unsigned before its shift: as a promoted int, a byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Saves into a folder of its own and hands back the bytes. The check is an EXPECT because a fatal
// assertion cannot be used in a function that returns a value, so after a failed save the reading
// still goes ahead.
Bytes Saved(const BinaryModel& model) {
  test::TempDir dir;
  const auto file = dir.Path() / "m.talt";
  EXPECT_EQ(TalBinaryModel::Save(file, &model), SaveError::None);
  return test::ReadBytes(file);
}

// Takes over the mesh and sets the count beside the list. The two are separate fields, so a test
// that adds meshes by hand has to keep them equal.
BinaryModel ModelWith(std::unique_ptr<MeshData> mesh) {
  BinaryModel model = MakeEmptyModel();
  model.meshes.push_back(std::move(mesh));
  model.meshCount = 1;
  return model;
}

TEST(ModelFile, HeaderOnlyFileIs24GoldenBytes) {
  // Sixteen bytes of magic padded with zeros, then version 2 and mesh count 0 as little-endian
  // 32-bit numbers.
  const Bytes expected = {'t', 'a', 'l', 'm', 'o', 'd', 'e', 'l', 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Saved(MakeEmptyModel()), expected);
}

// The fixed part of a record adds up to 64 (matrix) + 12 (color) + 3 * 1024 (texts) + 4 (factor) +
// 1024 (text) + 4 + 4 (counts) + 1024 (name) = 5208. The mesh is left as constructed, so this also
// pins the defaults of MeshData.
TEST(ModelFile, RecordWithoutVerticesIs5208BytesWithDefaults) {
  const Bytes file = Saved(ModelWith(std::make_unique<MeshData>()));
  ASSERT_EQ(file.size(), 24u + 5208u);
  EXPECT_EQ(U32At(file, 20), 1u);
  Bytes record;
  for (int i = 0; i < 16; ++i) AppendF32(record, static_cast<float>(i));  // the constructor's matrix
  for (int i = 0; i < 3; ++i) AppendF32(record, 0.0f);
  AppendText(record, u"");
  AppendText(record, u"NormalMap.jpg");
  AppendText(record, u"SpecularMap.jpg");
  AppendF32(record, 0.0f);
  AppendText(record, u"MaterialType.jpg");
  AppendU32(record, 0);
  AppendU32(record, 0);
  AppendText(record, u"MeshName.jpg");
  EXPECT_EQ(Bytes(file.begin() + 24, file.end()), record);
}

TEST(ModelFile, SmallRecordMatchesLayoutAtEveryOffset) {
  auto mesh = std::make_unique<MeshData>();
  // Every fifth element is the diagonal of a 4 by 4 matrix, so this is the identity, which differs
  // from the constructor's 0 to 15 and shows that the set values are written.
  for (std::size_t k = 0; k < 16; ++k) mesh->matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
  mesh->color = {0.2f, 0.4f, 1.0f};
  mesh->textureName = MakeTextField(u"house0tex.jpg");
  mesh->materialFactor = 1.0f;
  mesh->vertices = {Vertex{{1.5f, -2.0f, 3.25f}, {0.0f, 0.0f, 1.0f}, {}, {0.5f, -0.75f}},
                    Vertex{{-0.0f, 1e-3f, 7.0f}, {1.0f, 0.0f, 0.0f}, {}, {2.0f, -3.0f}}};
  mesh->vertexCount = 2;
  // The index -1 points at no vertex, yet the save succeeds: the writer stores indices as they
  // are, and -1 becomes 0xFFFFFFFF.
  mesh->indices = {0, 1, -1};
  mesh->indexCount = 3;
  const Bytes file = Saved(ModelWith(std::move(mesh)));
  const std::size_t r = 24;
  constexpr std::size_t V = 2, I = 3;
  ASSERT_EQ(file.size(), r + 5208 + 56 * V + 4 * I);

  // Offsets given to these two helpers count from the start of the record, so they can be compared
  // with the layout directly; the file header's 24 bytes are added here.
  const auto f32 = [&](std::size_t at) {
    const std::uint32_t v = U32At(file, r + at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  };
  // Stops at the first unit whose two bytes are both zero, or after 512 units, since a full field
  // has no terminator to stop at.
  const auto text = [&](std::size_t at) {
    std::u16string s;
    for (std::size_t i = 0; i < 512 && (file[r + at + 2 * i] | file[r + at + 2 * i + 1]); ++i) {
      s.push_back(static_cast<char16_t>(file[r + at + 2 * i] | file[r + at + 2 * i + 1] << 8));
    }
    return s;
  };
  for (int k = 0; k < 16; ++k) EXPECT_EQ(f32(4 * k), k % 5 == 0 ? 1.0f : 0.0f) << k;
  EXPECT_EQ(f32(64), 0.2f);
  EXPECT_EQ(f32(68), 0.4f);
  EXPECT_EQ(f32(72), 1.0f);
  EXPECT_EQ(text(76), u"house0tex.jpg");
  EXPECT_EQ(text(1100), u"NormalMap.jpg");
  EXPECT_EQ(text(2124), u"SpecularMap.jpg");
  EXPECT_EQ(f32(3148), 1.0f);
  EXPECT_EQ(text(3152), u"MaterialType.jpg");
  EXPECT_EQ(U32At(file, r + 4176), V);
  // A vertex is 14 floats: position, normal, the auxiliary vector written twice, and the texture
  // coordinate. The auxiliary vector was left at its default, hence the six zeros at places 6 to
  // 11.
  const float entry1[14] = {1.5f, -2.0f, 3.25f, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.5f, -0.75f};
  const float entry2[14] = {-0.0f, 1e-3f, 7.0f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2.0f, -3.0f};
  for (int k = 0; k < 14; ++k) {
    // Floating-point comparison takes -0.0f and 0.0f as equal, so a lost sign would pass here; the
    // bit patterns below catch it.
    EXPECT_EQ(f32(4180 + 4 * k), entry1[k]) << "vertex 0 float " << k;
    EXPECT_EQ(f32(4180 + 56 + 4 * k), entry2[k]) << "vertex 1 float " << k;
  }
  EXPECT_EQ(U32At(file, r + 4180), 0x3FC00000u);       // 1.5f, bit for bit
  EXPECT_EQ(U32At(file, r + 4180 + 56), 0x80000000u);  // -0.0f keeps its sign
  // The variable part moves everything behind it: two vertices of 56 bytes put the index count at
  // 4180 + 112 = 4292 and the three indices at 4296, so the mesh name begins at 4308.
  EXPECT_EQ(U32At(file, r + 4180 + 56 * V), I);
  EXPECT_EQ(U32At(file, r + 4184 + 56 * V), 0u);
  EXPECT_EQ(U32At(file, r + 4184 + 56 * V + 4), 1u);
  EXPECT_EQ(U32At(file, r + 4184 + 56 * V + 8), 0xFFFFFFFFu);
  EXPECT_EQ(text(4184 + 56 * V + 4 * I), u"MeshName.jpg");
}

// Records larger than the writer's block go to the file from a thread of its own while the next
// block is encoded: the bytes must be those of one plain pass, across block ends that fall inside
// a vertex, an index and a text field, for several records in turn.
TEST(ModelFile, LargeRecordsAreWrittenWholeAndInOrder) {
  constexpr int kRecords = 3;
  BinaryModel model = MakeEmptyModel();
  Bytes expected(model.magic.begin(), model.magic.end());
  AppendU32(expected, model.version);
  AppendU32(expected, kRecords);
  for (int r = 0; r < kRecords; ++r) {
    auto mesh = std::make_unique<MeshData>();
    // The records differ in size (9001, 10001 and 11001 vertices), so that block ends fall at
    // different places in each of them.
    const std::size_t vertexCount = 9001 + 1000 * static_cast<std::size_t>(r);
    const std::size_t indexCount = 3 * 7001;
    mesh->vertices.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
      // The value depends on both the vertex and the record, so a block that is lost, repeated or
      // written out of turn changes the bytes.
      const float f = static_cast<float>(i) + 0.25f * static_cast<float>(r);
      mesh->vertices[i] = Vertex{{f, -f, 0.5f * f}, {0, 1, 0}, {f, 2 * f, 3 * f}, {f / 7, -f / 3}};
    }
    mesh->vertexCount = static_cast<std::int32_t>(vertexCount);
    mesh->indices.resize(indexCount);
    // The multiplier scatters the indices, and the remainder keeps them inside the vertices: with
    // 9001 vertices, k = 1 gives 7919 and k = 2 gives 15838 - 9001 = 6837.
    for (std::size_t k = 0; k < indexCount; ++k) mesh->indices[k] = static_cast<std::int32_t>((k * 7919) % vertexCount);
    mesh->indexCount = static_cast<std::int32_t>(indexCount);
    mesh->textureName = MakeTextField(u"record" + std::u16string(1, static_cast<char16_t>(u'0' + r)));

    // The expected bytes are taken from the mesh while it is still held here; moving it into the
    // model at the end of the loop leaves this pointer null.
    for (float m : mesh->matrix) AppendF32(expected, m);
    for (float c : {mesh->color.x, mesh->color.y, mesh->color.z}) AppendF32(expected, c);
    AppendText(expected, TextOf(mesh->textureName));
    AppendText(expected, u"NormalMap.jpg");
    AppendText(expected, u"SpecularMap.jpg");
    AppendF32(expected, mesh->materialFactor);
    AppendText(expected, u"MaterialType.jpg");
    AppendU32(expected, static_cast<std::uint32_t>(vertexCount));
    for (const Vertex& v : mesh->vertices) {
      // The auxiliary vector is listed twice because the file holds it twice, which brings the
      // vertex to 14 floats, or 56 bytes.
      for (float f : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.auxiliary.x,
                      v.auxiliary.y, v.auxiliary.z, v.auxiliary.x, v.auxiliary.y, v.auxiliary.z, v.uv.x, v.uv.y}) {
        AppendF32(expected, f);
      }
    }
    AppendU32(expected, static_cast<std::uint32_t>(indexCount));
    for (std::int32_t index : mesh->indices) AppendU32(expected, static_cast<std::uint32_t>(index));
    AppendText(expected, u"MeshName.jpg");
    model.meshes.push_back(std::move(mesh));
  }
  model.meshCount = kRecords;

  const Bytes file = Saved(model);
  ASSERT_EQ(file.size(), expected.size());
  // If the block size grew past the test's data, the comparison would still pass without crossing
  // a block end; this makes such a change show.
  EXPECT_GT(file.size(), 5 * ByteWriter::kBlockBytes) << "the records must span several blocks";
  // The vectors are compared inside EXPECT_TRUE so that a failure names the offset of the first
  // difference. The sizes were asserted equal before, so the mismatch search stays inside both.
  EXPECT_TRUE(file == expected) << "first difference at byte "
                                << std::mismatch(file.begin(), file.end(), expected.begin()).first - file.begin();
}

// A stream that throws where it is written to throws from the writer's calls, on the encoding
// thread, whichever thread handed it the bytes: never from the writing thread, which would end
// the program.
TEST(ByteWriter, WhatTheStreamThrowsReachesTheEncodingThread) {
  class Refusing final : public std::streambuf {
   protected:
    std::streamsize xsputn(const char*, std::streamsize) override { throw std::runtime_error("disk on fire"); }
  };
  Refusing refusing;
  std::ostream out(&refusing);
  // A standard output stream catches what its buffer throws and merely sets badbit; with this mask
  // it throws the exception on to whoever called the stream.
  out.exceptions(std::ios::badbit);
  // Each value takes four bytes, so as many values as a block has bytes fill four blocks, enough
  // for writing to begin while encoding goes on.
  const std::vector<std::int32_t> values(ByteWriter::kBlockBytes, 7);  // four blocks' worth
  bool threw = false;
  try {
    // The writer lives inside the try block, so its destruction during unwinding is tested too: a
    // second exception from there would end the program. Either of the two calls below may be the
    // one that throws.
    ByteWriter writer(out);
    writer.I32s(values.data(), values.size());
    writer.Flush();
  } catch (const std::exception&) {
    threw = true;
  }
  EXPECT_TRUE(threw);
}

TEST(ModelFile, TextIsCutAfter512CodeUnitsWithoutTerminator) {
  auto mesh = std::make_unique<MeshData>();
  std::u16string longName(700, u'a');
  // Unit 511 is the last that fits the file's field and unit 512 the first that does not, so the
  // two letters mark both sides of the cut.
  longName[511] = u'Z';
  longName[512] = u'Y';
  mesh->textureName = MakeTextField(longName);
  const Bytes file = Saved(ModelWith(std::move(mesh)));
  // The texture name follows the matrix and the color, 64 + 12 = 76 bytes into the record.
  const std::size_t field = 24 + 76;
  EXPECT_EQ(file[field + 2 * 511], 'Z');
  EXPECT_EQ(file[field + 2 * 511 + 1], 0);
  // The next field starts right after: no terminator, no 'Y'.
  EXPECT_EQ(file[field + 1024], 'N');
}

TEST(ModelFile, MakeTextFieldKeepsAZeroAtTheEnd) {
  // In memory the field holds 1024 units, and the last is kept for the zero, so 1023 of the 2000
  // remain. The file's field is half as long and gives no such promise.
  const TextField field = MakeTextField(std::u16string(2000, u'x'));
  EXPECT_EQ(TextOf(field).size(), 1023u);
  EXPECT_EQ(field[1023], u'\0');
}

TEST(ModelFile, MeshRecordsFollowListOrderAndReadBack) {
  BinaryModel model = MakeEmptyModel();
  for (int i = 0; i < 3; ++i) {
    auto mesh = std::make_unique<MeshData>();
    // The red component carries the mesh's place in the list, so records written or read in
    // another order would be noticed.
    mesh->color = {static_cast<float>(i), 0, 0};
    model.meshes.push_back(std::move(mesh));
  }
  model.meshCount = 3;
  test::TempDir dir;
  const auto file = dir.Path() / "m.talt";
  ASSERT_EQ(TalBinaryModel::Save(file, &model), SaveError::None);
  const ReadResult read = ReadModelFile(file);
  // Fatal, as is the count below: the loop reaches into the list of meshes and must not run on a
  // model that was not read.
  ASSERT_EQ(read.error, ReadError::None) << Describe(read.error);
  ASSERT_EQ(read.model.meshCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read.model.meshes[i]->color.x, static_cast<float>(i));
}

TEST(ModelFile, SaveReplacesAnExistingFileAndLeavesNoPartialFile) {
  test::TempDir dir;
  // The old file is far longer than the new one's 24 + 5208 = 5232 bytes, so writing over it
  // without cutting it would leave a tail that the size check sees.
  const auto file = dir.Write("m.talt", std::string(100000, 'x'));
  const BinaryModel model = ModelWith(std::make_unique<MeshData>());
  ASSERT_EQ(TalBinaryModel::Save(file, &model), SaveError::None);
  EXPECT_EQ(std::filesystem::file_size(file), 24u + 5208u);
  EXPECT_FALSE(std::filesystem::exists(PartialPathFor(file)));
}

// A link planted at the temporary or at the final name (an extracted archive can carry one) is
// replaced by the new file; what it points to is never written.
TEST(ModelFile, SaveReplacesLinksInsteadOfWritingThroughThem) {
  test::TempDir dir;
  const auto outside = dir.Write("outside.txt", "keep");
  const auto file = dir.Path() / "m.talt";
  const BinaryModel model = ModelWith(std::make_unique<MeshData>());
  // The first round plants the link at the temporary name, the second at the final one.
  for (const auto& planted : {PartialPathFor(file), file}) {
    std::error_code ec;
    // A link cannot be created where something already stands, and the second round finds the
    // first round's saved file there. In the first round there is nothing to remove, and the error
    // code is overwritten by the next call.
    std::filesystem::remove(file, ec);
    std::filesystem::create_symlink(outside, planted, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    ASSERT_EQ(TalBinaryModel::Save(file, &model), SaveError::None) << planted;
    EXPECT_EQ(test::ReadBytes(outside), Bytes({'k', 'e', 'e', 'p'})) << planted;
    EXPECT_FALSE(std::filesystem::is_symlink(file)) << planted;
    EXPECT_EQ(std::filesystem::file_size(file), 24u + 5208u) << planted;
    // symlink_status looks at the name itself without following it, so even a link whose target is
    // gone would count as left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(PartialPathFor(file)))) << planted;
  }
}

// Each way a save can fail gives its own error, keeps what stood at the name before and leaves no
// partial file behind.
TEST(ModelFile, SaveFailuresKeepWhatWasThereAndLeaveNoPartialFile) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    SaveError error;
    // Prepares the folder; answers the name to save to.
    std::function<fs::path(const test::TempDir&)> prepare;
    // Both switches default to off, so a case names them when it needs them. They are applied in
    // the loop, after prepare has run.
    bool spoilCounts = false;
    bool readOnly = false;
  } cases[] = {
      {"read-only folder", SaveError::CannotCreate, [](const test::TempDir& dir) { return dir.Write("m.talt", "old"); },
       false, true},
      {"a folder at the name", SaveError::CannotReplace,
       [](const test::TempDir& dir) {
         fs::create_directory(dir.Path() / "m.talt");
         return dir.Path() / "m.talt";
       }},
      {"a folder at the partial file's name", SaveError::CannotCreate,
       [](const test::TempDir& dir) {
         const auto file = dir.Write("m.talt", "old");
         // The save needs this name for its temporary file, so it fails before the file at the
         // final name is touched.
         fs::create_directory(PartialPathFor(file));
         return file;
       }},
      {"a missing folder", SaveError::CannotCreate, [](const test::TempDir& dir) { return dir.Path() / "no" / "m.talt"; }},
      {"counts that disagree with their lists", SaveError::Inconsistent,
       [](const test::TempDir& dir) { return dir.Write("m.talt", "old"); }, true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // Preparing comes before the permissions are taken away, since it writes into the folder
    // itself.
    const fs::path file = c.prepare(dir);
    if (c.readOnly) {
      fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
      // Some users, root for one, write into a folder whatever its permissions say. The save would
      // then succeed, so the case is passed over with a note instead of failing.
      if (test::WritesIgnorePermissions(dir.Path())) {
        std::cout << "not checked: " << c.what << ", which this user writes into\n";
        continue;
      }
    }
    // What stands at the name is recorded after the preparation and before the save, so that the
    // checks below can tell the three situations apart: an earlier file keeps its content, a
    // folder stays a folder, and a free name stays free.
    const bool wasFolder = fs::is_directory(file);
    const bool hadFile = fs::is_regular_file(file);
    BinaryModel model = ModelWith(std::make_unique<MeshData>());
    if (c.spoilCounts) model.meshes[0]->vertexCount = 1;  // but no vertex
    EXPECT_EQ(TalBinaryModel::Save(file, &model), c.error) << c.what;
    EXPECT_EQ(fs::is_directory(file), wasFolder) << c.what;
    if (hadFile) {
      EXPECT_EQ(test::ReadBytes(file), Bytes({'o', 'l', 'd'})) << c.what;
    } else if (!wasFolder) {
      EXPECT_FALSE(fs::exists(file)) << c.what;
    }
    // One case puts a folder at the partial file's name itself; that folder was there before the
    // save and is not a leftover of it.
    if (!fs::is_directory(PartialPathFor(file))) {
      EXPECT_FALSE(fs::exists(PartialPathFor(file))) << c.what << ": no partial file is left";
    }
  }
}

// What the user is told for each failure, looked up again on the file system.
TEST(ModelFile, SaveFailuresAreDescribedByTheirCause) {
  test::TempDir dir;
  const auto path = [&dir](const char* name) { return dir.Path() / name; };
  std::filesystem::create_directory(path("target.talt"));
  std::filesystem::create_directory(path("partial.talt.partial"));
  // No save takes place here: the errors are handed in, and the folders created above are what the
  // description finds. CannotCreate thus has three texts, for a missing folder, for a folder at
  // the partial name and for neither; CannotReplace has two.
  const struct {
    SaveError error;
    std::filesystem::path file;
    std::string expected;
  } cases[] = {
      {SaveError::CannotCreate, path("no") / "m.talt", "the folder does not exist"},
      {SaveError::CannotCreate, path("partial.talt"),
       "a folder is in the way: " + Utf8FromPath(path("partial.talt.partial"))},
      {SaveError::CannotCreate, path("m.talt"), "no file can be created in the folder (is it read-only?)"},
      {SaveError::CannotWrite, path("m.talt"), "writing stopped part-way (is the disk full?)"},
      {SaveError::CannotReplace, path("target.talt"), "a folder is in the way: " + Utf8FromPath(path("target.talt"))},
      {SaveError::CannotReplace, path("m.talt"),
       "the finished file could not take the place of the earlier one (is it in use?)"},
      {SaveError::Inconsistent, path("m.talt"), "a mesh record's counts disagree with its lists"},
      {SaveError::NameTooLong, path("m.talt"), "the file name is too long for the file system: m.talt.partial"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeSaveFailure(c.error, c.file), c.expected) << Utf8FromPath(c.file);
}

#ifndef _WIN32
// A model name that fits the file system with ".talt" but not with ".talt.partial" (255 bytes):
// the failure says so, rather than blaming the folder. (Windows counts whole paths instead.)
TEST(ModelFile, SaveOfANameTooLongForTheFileSystemSaysSo) {
  test::TempDir dir;
  std::filesystem::path file = dir.Path();
  // 248 + 5 = 253 bytes fit into 255, but the 8 of ".partial" bring the temporary name to 261.
  file /= std::string(248, 'n');
  // Appending with += adds no separator, so the ending joins the name instead of becoming a path
  // element of its own.
  file += ".talt";
  const BinaryModel model = ModelWith(std::make_unique<MeshData>());
  const SaveError saved = TalBinaryModel::Save(file, &model);
  if (saved == SaveError::None) GTEST_SKIP() << "this file system takes names past 255 bytes";
  EXPECT_EQ(saved, SaveError::NameTooLong);
}
#endif

#ifndef _WIN32
TEST(ModelFile, SaveReportsAFullDevice) {
  // A file-size limit below the file's size fails the writes past it, as a full disk does (the
  // signal that would end the process is ignored meanwhile).
  test::TempDir dir;
  // Written before the limit is lowered, so that there is an earlier file to keep.
  const auto file = dir.Write("m.talt", "old");
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // The soft limit alone is lowered; the hard one stays, so the old value can be put back without
  // special rights. The new file needs 5232 bytes and is stopped at 1000.
  rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  BinaryModel model = ModelWith(std::make_unique<MeshData>());
  const SaveError saved = TalBinaryModel::Save(file, &model);
  // The limit holds for the whole process, so it and the signal handler are restored before
  // anything is checked: a failing check's output and the tests that follow may write files too.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(saved, SaveError::CannotWrite);
  EXPECT_EQ(test::ReadBytes(file), Bytes({'o', 'l', 'd'})) << "the earlier file is kept";
  EXPECT_FALSE(std::filesystem::exists(PartialPathFor(file)));
}
#endif

struct BadFile {
  const char* name;
  std::function<void(Bytes&)> spoil;
  ReadError expected;
};

class ModelReaderRejects : public testing::TestWithParam<BadFile> {};

TEST_P(ModelReaderRejects, SpoiledFile) {
  auto mesh = std::make_unique<MeshData>();
  mesh->vertices.resize(2);
  mesh->vertexCount = 2;
  mesh->indices = {0, 1, 1};
  mesh->indexCount = 3;
  Bytes file = Saved(ModelWith(std::move(mesh)));
  // The file has to be sound before it is spoiled, or the error found afterwards might have
  // nothing to do with the spoil.
  ASSERT_EQ(ParseModelFile(file).error, ReadError::None);
  GetParam().spoil(file);
  EXPECT_EQ(ParseModelFile(file).error, GetParam().expected);
}

const std::size_t kRecord = 24;
const std::size_t kVertexCountAt = kRecord + 4176;
// The sound file has two vertices, so the index count stands at 24 + 4180 + 112 = 4316.
const std::size_t kIndexCountAt = kRecord + 4180 + 2 * 56;

// Changing one byte of a little-endian count decides its kind: 0x7F on top of the 2 vertices gives
// a huge positive number, 0xFF a negative one. The index count of 200 needs 800 bytes, which the
// 1036 that follow would still hold, but then 236 are left for the 1024 of the mesh name. The cut
// at 3000 falls inside the specular map's text, and a trailing byte is refused even when it is
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelReaderRejects,
    testing::Values(
        BadFile{"Empty", [](Bytes& b) { b.clear(); }, ReadError::Truncated},
        BadFile{"HeaderCut", [](Bytes& b) { b.resize(23); }, ReadError::Truncated},
        BadFile{"MagicWrong", [](Bytes& b) { b[0] = 'T'; }, ReadError::BadMagic},
        BadFile{"MagicPaddingNotZero", [](Bytes& b) { b[15] = 1; }, ReadError::BadMagic},
        BadFile{"VersionThree", [](Bytes& b) { b[16] = 3; }, ReadError::BadVersion},
        BadFile{"NegativeMeshCount", [](Bytes& b) { b[23] = 0x80; }, ReadError::NegativeCount},
        BadFile{"MoreMeshesThanThere", [](Bytes& b) { b[20] = 2; }, ReadError::Truncated},
        BadFile{"RecordCut", [](Bytes& b) { b.resize(kRecord + 3000); }, ReadError::Truncated},
        BadFile{"VertexCountTooLarge", [](Bytes& b) { b[kVertexCountAt + 3] = 0x7F; }, ReadError::Truncated},
        BadFile{"VertexCountNegative", [](Bytes& b) { b[kVertexCountAt + 3] = 0xFF; }, ReadError::NegativeCount},
        BadFile{"IndexCountTooLarge", [](Bytes& b) { b[kIndexCountAt] = 200; }, ReadError::Truncated},
        BadFile{"IndexCountNegative", [](Bytes& b) { b[kIndexCountAt + 3] = 0x80; }, ReadError::NegativeCount},
        BadFile{"MeshNameCut", [](Bytes& b) { b.pop_back(); }, ReadError::Truncated},
        BadFile{"TrailingByte", [](Bytes& b) { b.push_back(0); }, ReadError::TrailingBytes}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A file that is not there has an error of its own, apart from the Truncated that an empty one
// gives.
TEST(ModelReader, MissingFileCannotBeOpened) {
  test::TempDir dir;
  EXPECT_EQ(ReadModelFile(dir.Path() / "none.talt").error, ReadError::CannotOpen);
}

}  // namespace
}  // namespace talvorin
