// SketchUp files read by the substitute: the scene read from a small file of our own, the refusals
// of versions and containers it does not read, damaged files, and the real samples in the shared
// models checked against the facts measured by an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/files/read_file.h"
#include "sdk/substitute/loading/model_loaders.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/skp/skp_header.h"
#include "sdk/substitute/loading/skp/skp_loader.h"
#include "sdk/substitute/scene/scene.h"
#include "test_paths.h"
#include "test_support.h"
#include "sdk/substitute/loading/assimp/assimp_reference.h"

namespace talvorin {
namespace {

const std::filesystem::path kSquare = std::filesystem::path(test::paths::kFixtures) / "skp" / "square_2021.skp";

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Read as the program reads it: within the memory budget of a file of its size.
substitute::LoadResult LoadBytes(const test::TempDir& dir, const std::string& bytes) {
  return substitute::LoadModel(dir.Write("model.skp", bytes), substitute::ReaderIsolation::ThisProcess);
}

void ExpectTheSquare(const std::filesystem::path& file);

// The same model in both containers: the ZIP archive of SketchUp 2021 and later, and the object
// stream of SketchUp 6 to 2020.
TEST(SkpLoader, ReadsTheSceneOfASmallFile) {
  for (const char* file : {"square_2021.skp", "square_2017.skp"}) {
    SCOPED_TRACE(file);
    ExpectTheSquare(kSquare.parent_path() / file);
  }
}

void ExpectTheSquare(const std::filesystem::path& file) {
  const substitute::LoadResult loaded = substitute::LoadSkp(file);
  ASSERT_EQ(loaded.code, substitute::kOpened) << loaded.why;
  const substitute::Scene& scene = *loaded.scene;
  ASSERT_EQ(scene.root.faces.size(), 2u);
  const substitute::Face& square = *scene.root.faces[0];
  ASSERT_EQ(square.outer.size(), 4u);
  EXPECT_EQ(square.outer[2].x, 100.0);
  EXPECT_EQ(square.outer[2].y, 100.0);
  ASSERT_EQ(square.holes.size(), 1u);
  // The hole's loop runs its edges backwards: it starts at the end of its last edge.
  EXPECT_EQ(square.holes[0][0].x, 40.0);
  EXPECT_EQ(square.holes[0][0].y, 40.0);
  EXPECT_EQ(square.holes[0][1].x, 40.0);
  EXPECT_EQ(square.holes[0][1].y, 60.0);
  EXPECT_FALSE(square.hidden);
  EXPECT_TRUE(scene.root.faces[1]->hidden);

  ASSERT_NE(square.front.material, nullptr);
  EXPECT_EQ(square.front.material->name, "Brick");
  EXPECT_EQ(square.front.material->color.red, 180);
  ASSERT_NE(square.front.material->texture, nullptr);
  EXPECT_EQ(square.front.material->texture->encodedType, "png");
  EXPECT_FALSE(square.front.material->texture->encoded.empty());
  EXPECT_EQ(square.front.material->texture->sScale, 1.0 / 40);
  EXPECT_EQ(square.front.material->texture->tScale, 1.0 / 20);
  // The brick texture is positioned twice as large and 10 and 20 inches along: at the corner
  // (100, 100) it has run (100 - 10) / 2 inches across and (100 - 20) / 2 up, in repeats of its
  // 40 x 20 inches. The untextured back is in inches.
  ASSERT_EQ(square.front.stq.size(), 8u);
  EXPECT_EQ(square.front.stq[2].x, 45 * (1.0 / 40));
  EXPECT_EQ(square.front.stq[2].y, 40 * (1.0 / 20));
  EXPECT_EQ(square.front.stq[2].z, 1.0);
  ASSERT_EQ(square.back.stq.size(), 8u);
  EXPECT_EQ(square.back.stq[2].x, 100.0);
  EXPECT_EQ(square.back.stq[2].y, 100.0);
  ASSERT_NE(square.back.material, nullptr);
  EXPECT_EQ(square.back.material->name, "Glass");
  EXPECT_EQ(square.back.material->texture, nullptr);
  EXPECT_EQ(square.back.material->color.alpha, std::lround(0.7 * 255));

  ASSERT_EQ(scene.root.instances.size(), 1u);
  const substitute::ComponentInstance& instance = *scene.root.instances[0];
  ASSERT_NE(instance.definition, nullptr);
  EXPECT_EQ(instance.definition->name, "tri");
  EXPECT_EQ(instance.definition->entities.faces.size(), 1u);
  // Turned a quarter about z: the x axis becomes y and the y axis -x (column-major here, stored
  // row by row in the file).
  EXPECT_EQ(instance.transform.values[0], 0.0);
  EXPECT_EQ(instance.transform.values[1], 1.0);
  EXPECT_EQ(instance.transform.values[4], -1.0);
  EXPECT_EQ(instance.transform.values[5], 0.0);
  EXPECT_EQ(instance.transform.values[10], 1.0);
  EXPECT_EQ(instance.transform.values[12], 200.0);
  EXPECT_EQ(instance.transform.values[15], 1.0);
}

void ExpectTheFold(const std::filesystem::path& file);

// Faces that meet at a smooth edge share the mean of their normals at its two ends; across a plain
// edge each keeps its own, and a face with no smooth edge gives no normals of its own.
TEST(SkpLoader, SmoothEdgesShadeTheirFacesAsOne) {
  for (const char* file : {"fold_2021.skp", "fold_2017.skp"}) {
    SCOPED_TRACE(file);
    ExpectTheFold(kSquare.parent_path() / file);
  }
}

void ExpectTheFold(const std::filesystem::path& file) {
  const substitute::LoadResult loaded = substitute::LoadSkp(file);
  ASSERT_EQ(loaded.code, substitute::kOpened) << loaded.why;
  const auto& faces = loaded.scene->root.faces;
  ASSERT_EQ(faces.size(), 3u);
  const double half = 1 / std::sqrt(2.0);
  struct Expected {
    double x, y, z;
  };
  // Corners in loop order: the ground square 1-2-3-4, the standing one 2-5-6-3.
  const std::vector<std::vector<Expected>> expected = {
      {{0, 0, 1}, {half, 0, half}, {half, 0, half}, {0, 0, 1}},
      {{half, 0, half}, {1, 0, 0}, {1, 0, 0}, {half, 0, half}},
  };
  for (std::size_t f = 0; f < expected.size(); ++f) {
    ASSERT_EQ(faces[f]->vertexNormals.size(), expected[f].size()) << f;
    for (std::size_t i = 0; i < expected[f].size(); ++i) {
      EXPECT_DOUBLE_EQ(faces[f]->vertexNormals[i].x, expected[f][i].x) << f << " " << i;
      EXPECT_DOUBLE_EQ(faces[f]->vertexNormals[i].y, expected[f][i].y) << f << " " << i;
      EXPECT_DOUBLE_EQ(faces[f]->vertexNormals[i].z, expected[f][i].z) << f << " " << i;
    }
  }
  EXPECT_TRUE(faces[2]->vertexNormals.empty());
}

// A group is a group in both containers, holding its definition's entities; the walk takes
// groups after instances, as the vendor's SDK lists them apart.
TEST(SkpLoader, GroupsHoldTheirDefinitionsEntities) {
  for (const char* file : {"group_6.skp", "group_8.skp", "group_2017.skp", "group_2019.skp", "group_long_tags_2017.skp", "group_2021.skp"}) {
    SCOPED_TRACE(file);
    const substitute::LoadResult loaded = substitute::LoadSkp(kSquare.parent_path() / file);
    ASSERT_EQ(loaded.code, substitute::kOpened) << loaded.why;
    const substitute::Entities& root = loaded.scene->root;
    ASSERT_EQ(root.groups.size(), 1u);
    ASSERT_EQ(root.groups[0]->entities.faces.size(), 1u);
    EXPECT_EQ(root.groups[0]->entities.faces[0]->outer[1].x, 10.0);
    EXPECT_EQ(root.groups[0]->transform.values[14], 50.0);
    ASSERT_EQ(root.instances.size(), 1u);
    EXPECT_EQ(root.instances[0]->definition->name, "part");
    EXPECT_EQ(root.instances[0]->transform.values[12], 100.0);
    if (std::string(file) == "group_2021.skp") {
      // Its own material, which its definition's faces inherit.
      ASSERT_NE(root.instances[0]->material, nullptr);
      EXPECT_EQ(root.instances[0]->material->name, "Paint");
    }
  }
}

// Converted whole: the triangle placed by the instance in the default white (instances are walked
// before faces), the brick side textured with its image, the glass side in its colour.
TEST(SkpLoader, ConvertsTheSmallFile) {
  test::TempDir dir;
  const test::Converted c = test::Convert(test::CopyIn(dir, kSquare));
  ASSERT_EQ(c.status, 0);
  ASSERT_EQ(c.model.error, ReadError::None);
  EXPECT_TRUE(c.problems.empty());
  ASSERT_EQ(c.model.model.meshes.size(), 3u);
  EXPECT_EQ(test::Printable(TextOf(c.model.model.meshes[1]->textureName)), "square_20210tex.jpg");
  EXPECT_TRUE(std::filesystem::exists(c.images / "square_20210tex.jpg"));
  EXPECT_EQ(test::Printable(TextOf(c.model.model.meshes[0]->textureName)), "");
  EXPECT_FLOAT_EQ(c.model.model.meshes[2]->color.x, 90.0f / 255);
}

// A material's image may be kept in another material's folder; one the archive does not hold
// leaves its faces untextured and is listed, the rest of the model converted.
TEST(SkpLoader, FindsImagesWhereTheArchiveKeepsThem) {
  test::TempDir dir;
  const test::Converted c = test::Convert(test::CopyIn(dir, kSquare.parent_path() / "images_2021.skp"));
  ASSERT_EQ(c.status, 1);
  ASSERT_EQ(c.model.error, ReadError::None);
  EXPECT_TRUE(c.problems.empty());
  ASSERT_EQ(c.model.model.meshes.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(c.images / "images_20210tex.jpg"));
  EXPECT_TRUE(std::filesystem::exists(c.images / "images_20211tex.jpg"));
  EXPECT_EQ(test::Printable(TextOf(c.model.model.meshes[2]->textureName)), "");
  ASSERT_EQ(c.messages.size(), 1u);
  EXPECT_EQ(c.messages[0].details, std::vector<std::string>{"\"Lost\": materials/Lost/stone.jpg: not found"});
}

// An object stream's textured material whose texture cannot be written (its image holds no bytes,
// or its size is 0, below 0 or not a number, so it cannot be laid out on the faces): its faces go
// untextured, and the texture is listed as not written, with why, rather than dropped silently.
TEST(SkpLoader, ATextureThatCannotBeWrittenIsListedAsNotWritten) {
  const std::string noSize = ": C:\\Users\\someone\\brick.png: the model gives it no size to lay it out by (a "
                             "width or height of zero, below zero or not a number)";
  const struct {
    const char* fixture;
    std::size_t meshes;
    std::vector<std::string> details;
  } cases[] = {
      {"empty_image_2017.skp", 1, {"\"Hollow\": C:\\Users\\someone\\brick.png: not found"}},
      {"unsized_images_2017.skp", 3, {"\"Flat\"" + noSize, "\"Upside\"" + noSize, "\"Unknown\"" + noSize}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.fixture);
    test::TempDir dir;
    const test::Converted c = test::Convert(test::CopyIn(dir, kSquare.parent_path() / k.fixture));
    EXPECT_EQ(c.status, 1);
    ASSERT_EQ(c.model.error, ReadError::None);
    ASSERT_EQ(c.model.model.meshes.size(), k.meshes);
    for (const auto& mesh : c.model.model.meshes) EXPECT_EQ(test::Printable(TextOf(mesh->textureName)), "");
    EXPECT_TRUE(!std::filesystem::exists(c.images) || std::filesystem::is_empty(c.images)) << "no image written";
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0].details, k.details);
  }
}

TEST(SkpHeader, TellsVersionsAndContainers) {
  struct Case {
    const char* braced;
    int major;
    substitute::SkpContainer container;
  };
  for (const Case& c : {Case{"{6.0.1}", 6, substitute::SkpContainer::Stream},
                        Case{"{20.1.235}", 20, substitute::SkpContainer::Stream},
                        Case{"{21.0.339}", 21, substitute::SkpContainer::Zip},
                        Case{"{99}", 99, substitute::SkpContainer::Zip}}) {
    std::string bytes = "\xFF\xFE\xFF\x0E";
    for (const char ch : std::string("SketchUp Model")) bytes += std::string{ch, '\0'};
    bytes += "\xFF\xFE\xFF";
    bytes += static_cast<char>(std::string(c.braced).size());
    for (const char ch : std::string(c.braced)) bytes += std::string{ch, '\0'};
    const auto header = substitute::ReadSkpHeader(BytesOf(bytes));
    ASSERT_TRUE(header.has_value()) << c.braced;
    EXPECT_EQ(header->major, c.major);
    EXPECT_EQ(header->container, c.container);
    EXPECT_EQ(header->bodyOffset, bytes.size());
    // Every shorter start is not a SketchUp file.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      EXPECT_FALSE(substitute::ReadSkpHeader(BytesOf(bytes.substr(0, cut))).has_value()) << cut;
    }
  }
  EXPECT_EQ(substitute::SkpVersionName(6), "SketchUp 6");
  EXPECT_EQ(substitute::SkpVersionName(17), "SketchUp 2017");
}

// A copy of the small file with its version changed (the same number of characters).
std::string WithVersion(const std::string& version) {
  std::string bytes = Read(kSquare);
  const std::string old = "{21.0.339}";
  std::string wide, wideNew;
  for (const char ch : old) wide += std::string{ch, '\0'};
  for (const char ch : version) wideNew += std::string{ch, '\0'};
  const std::size_t at = bytes.find(wide);
  bytes.replace(at, wide.size(), wideNew);
  bytes[at - 1] = static_cast<char>(version.size());
  return bytes;
}

TEST(SkpLoader, RefusesWhatItDoesNotRead) {
  struct Case {
    std::string bytes;
    SUResult code;
    std::string why;
  };
  const std::vector<Case> cases = {
      {WithVersion("{99.0.100}"), substitute::kVersionNotSupported,
       "it was saved by SketchUp version 99.0.100, and this program reads SketchUp 6 to SketchUp 2026: in "
       "SketchUp, save it as a SketchUp 2026 model or older (File, Save As, then the version)"},
      {WithVersion("{27.0.100}"), substitute::kVersionNotSupported,
       "it was saved by SketchUp version 27.0.100, and this program reads SketchUp 6 to SketchUp 2026: in "
       "SketchUp, save it as a SketchUp 2026 model or older (File, Save As, then the version)"},
      // A header of SketchUp 2017 before a ZIP archive: no object stream follows it.
      {WithVersion("{17.0.1}"), substitute::kNotAModel, "SketchUp 2017 file (version 17.0.1): it has no layers"},
      {WithVersion("{3.0.1}"), substitute::kNotAModel, "it claims SketchUp version 3.0.1, older than any the reader knows"},
      {"PK\x03\x04 not a SketchUp file", substitute::kNotAModel, "its content is not a SketchUp model"},
      {Read(kSquare.parent_path() / "recursive_2017.skp"), substitute::kRecursiveDefinition,
       "a component definition places itself, directly or through others"},
      {Read(kSquare.parent_path() / "recursive_2021.skp"), substitute::kRecursiveDefinition,
       "a component definition places itself, directly or through others"},
      {Read(kSquare.parent_path() / "unknown_kind_2021.skp"), substitute::kNotAModel,
       "its model.dat holds entities of a kind the reader does not know (record 5099)"},
      {Read(kSquare).substr(0, 90), substitute::kNotAModel, "SketchUp 2021 file: its ZIP archive cannot be read"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const substitute::LoadResult loaded = LoadBytes(dir, c.bytes);
    EXPECT_EQ(loaded.code, c.code) << c.why;
    EXPECT_EQ(loaded.why, c.why);
    EXPECT_EQ(loaded.scene, nullptr);
  }
  // The newest version the reader knows is read.
  test::TempDir dir;
  EXPECT_EQ(LoadBytes(dir, WithVersion("{26.0.100}")).code, substitute::kOpened);
}

// An object stream is followed only where the reader knows every object's layout and each loop's
// edges stay in step with it; the reason says where it stopped.
TEST(SkpLoader, RefusesObjectStreamsItCannotFollow) {
  const std::string square = Read(kSquare.parent_path() / "square_2017.skp");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string bytes = square;
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
  };
  // The first edge use names its loop (number 22) as its own: made to name the next number.
  const std::string outOfStep = replaced(std::string("\x00\x16\x00", 3), std::string("\x00\x17\x00", 3));
  const std::string prefix = "SketchUp 2017 file (version 17.0.1): its model cannot be followed: ";
  struct Case {
    std::string bytes;
    std::string why;
  };
  for (const Case& c : {Case{replaced("CFace", "CFacf"), "it holds objects of a kind the reader does not know (CFacf) at byte "},
                        Case{replaced("CFace", "CFa\x01e"), "it holds objects of a kind the reader does not know at byte "},
                        Case{outOfStep, "an edge's use is not in step with its loop at byte "},
                        Case{Read(kSquare.parent_path() / "nested_2017.skp"), "its objects are nested too deep at byte "},
                        Case{square.substr(0, square.size() / 2), "the model ends inside a record at byte "}}) {
    test::TempDir dir;
    const substitute::LoadResult loaded = LoadBytes(dir, c.bytes);
    EXPECT_EQ(loaded.code, substitute::kNotAModel);
    EXPECT_EQ(loaded.why.rfind(prefix + c.why, 0), 0u) << loaded.why;
  }
}

// Only the object stream is read by our code alone, and so in the converter's own process; the
// archive's files and whatever does not start as a SketchUp file go to the readers' process.
TEST(SkpLoader, OnlyTheObjectStreamReadsWithOurCodeAlone) {
  test::TempDir dir;
  const std::string stream = Read(kSquare.parent_path() / "square_2017.skp");
  struct Case {
    std::filesystem::path file;
    bool ours;
  };
  for (const Case& c : {Case{kSquare.parent_path() / "square_2017.skp", true}, Case{kSquare, false},
                        Case{dir.Write("text.skp", "not a SketchUp file"), false},
                        Case{dir.Write("old.skp", WithVersion("{3.0.1}")), false},
                        Case{dir.Write("cut.skp", stream.substr(0, 40)), false}, Case{dir.Path(), false}}) {
    EXPECT_EQ(substitute::ReadsWithOurCodeOnly(c.file), c.ours) << c.file;
  }
}

// A SketchUp 2021 header and a ZIP archive of one entry, model.dat, whose directory claims
// `claimed` bytes inflated from `stored` bytes that are never inflated.
std::string ZipBomb(std::uint32_t claimed, std::uint32_t stored) {
  auto u16 = [](std::string& out, std::uint16_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8); };
  auto u32 = [&](std::string& out, std::uint32_t v) { u16(out, static_cast<std::uint16_t>(v)), u16(out, static_cast<std::uint16_t>(v >> 16)); };
  std::string bytes = Read(kSquare).substr(0, Read(kSquare).find("PK\x03\x04"));
  const std::uint32_t local = static_cast<std::uint32_t>(bytes.size());
  const std::string name = "model.dat";
  std::string header;  // the fields local and central headers share, from the version needed on
  u16(header, 20), u16(header, 0), u16(header, 8), u16(header, 0), u16(header, 0x5221);
  u32(header, 0), u32(header, stored), u32(header, claimed), u16(header, static_cast<std::uint16_t>(name.size()));
  u32(bytes, 0x04034b50);
  bytes += header;
  u16(bytes, 0);
  bytes += name + std::string(stored, '\0');
  const std::uint32_t central = static_cast<std::uint32_t>(bytes.size());
  u32(bytes, 0x02014b50);
  u16(bytes, 20);
  bytes += header;
  // Offsets count from the archive's start, after the SketchUp header: the local header is at 0.
  u16(bytes, 0), u16(bytes, 0), u16(bytes, 0), u16(bytes, 0), u32(bytes, 0), u32(bytes, 0);
  bytes += name;
  const std::uint32_t size = static_cast<std::uint32_t>(bytes.size()) - central;
  u32(bytes, 0x06054b50);
  u16(bytes, 0), u16(bytes, 0), u16(bytes, 1), u16(bytes, 1), u32(bytes, size), u32(bytes, central - local), u16(bytes, 0);
  return bytes;
}

// model.dat claiming more than the budget, as little as deflate needs for it: refused for the
// budget before anything is allocated or inflated. Claiming more than deflate could make: refused
// as damaged.
TEST(SkpLoader, ZipBombsAreRefusedBeforeInflating) {
  test::TempDir dir;
  const substitute::LoadResult lying = LoadBytes(dir, ZipBomb(std::uint32_t{1200} << 20, 1000));
  EXPECT_EQ(lying.why, "model.dat in its ZIP archive is damaged");
  const substitute::LoadResult overBudget = LoadBytes(dir, ZipBomb(std::uint32_t{1200} << 20, (std::uint32_t{1200} << 20) / 1000));
  EXPECT_EQ(overBudget.why.rfind("its ZIP archive's entries inflate to more than the memory budget of ", 0), 0u)
      << overBudget.why;
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The small file's model.dat stored in an archive of 65 536 entries more (empty ones), which
// needs ZIP64 end records, after the SketchUp header as SketchUp writes it.
std::string Zip64Archive() {
  auto u16 = [](std::string& out, std::uint16_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8); };
  auto u32 = [&](std::string& out, std::uint32_t v) { u16(out, static_cast<std::uint16_t>(v)), u16(out, static_cast<std::uint16_t>(v >> 16)); };
  auto u64 = [&](std::string& out, std::uint64_t v) { u32(out, static_cast<std::uint32_t>(v)), u32(out, static_cast<std::uint32_t>(v >> 32)); };
  const std::string prefix = Read(kSquare).substr(0, Read(kSquare).find("PK\x03\x04"));
  std::vector<std::pair<std::string, std::string>> entries{{"model.dat", Read(kSquare.parent_path() / "square_2021_model.dat")}};
  for (int k = 0; k < 65536; ++k) entries.emplace_back("x/" + std::to_string(k), "");
  std::string archive, directory;
  for (const auto& [name, data] : entries) {
    std::string fields;  // what the local and central headers share, from the version needed on
    u16(fields, 20), u16(fields, 0), u16(fields, 0), u16(fields, 0), u16(fields, 0x5221);
    u32(fields, Crc32(data)), u32(fields, static_cast<std::uint32_t>(data.size())),
        u32(fields, static_cast<std::uint32_t>(data.size())), u16(fields, static_cast<std::uint16_t>(name.size()));
    u32(directory, 0x02014b50), u16(directory, 45);
    directory += fields;
    u16(directory, 0), u16(directory, 0), u16(directory, 0), u16(directory, 0), u32(directory, 0);
    u32(directory, static_cast<std::uint32_t>(archive.size()));
    directory += name;
    u32(archive, 0x04034b50);
    archive += fields;
    u16(archive, 0);
    archive += name + data;
  }
  // Offsets count from the archive's start, after the SketchUp header.
  const std::uint64_t central = archive.size();
  archive += directory;
  const std::uint64_t end64 = archive.size();
  u32(archive, 0x06064b50), u64(archive, 44), u16(archive, 45), u16(archive, 45), u32(archive, 0), u32(archive, 0);
  u64(archive, entries.size()), u64(archive, entries.size()), u64(archive, directory.size()), u64(archive, central);
  u32(archive, 0x07064b50), u32(archive, 0), u64(archive, end64), u32(archive, 1);
  u32(archive, 0x06054b50), u16(archive, 0), u16(archive, 0), u16(archive, 0xFFFF), u16(archive, 0xFFFF);
  u32(archive, 0xFFFFFFFF), u32(archive, 0xFFFFFFFF), u16(archive, 0);
  return prefix + archive;
}

// An archive of 65 535 entries or more ends in ZIP64 records, whose offsets count from the
// archive's start, not the file's.
TEST(SkpLoader, ReadsZip64Archives) {
  test::TempDir dir;
  const substitute::LoadResult loaded = LoadBytes(dir, Zip64Archive());
  ASSERT_EQ(loaded.code, substitute::kOpened) << loaded.why;
  EXPECT_EQ(loaded.scene->root.faces.size(), 2u);
  EXPECT_EQ(loaded.scene->root.instances.size(), 1u);
}

// model.dat's bytes must inflate to exactly the size both its headers give, with their CRC: a
// directory that agrees with itself but not with the data is refused, not followed.
TEST(SkpLoader, AnEntryIsReadOnlyAsItsHeadersDescribeIt) {
  const std::string bytes = Read(kSquare);
  const std::string name = "model.dat";
  std::size_t localHeader = std::string::npos, centralHeader = std::string::npos;
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 1)) {
    if (bytes.compare(at + 30, name.size(), name) == 0) localHeader = at;
  }
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 1)) {
    if (bytes.compare(at + 46, name.size(), name) == 0) centralHeader = at;
  }
  ASSERT_NE(localHeader, std::string::npos);
  ASSERT_NE(centralHeader, std::string::npos);
  ASSERT_EQ(bytes[localHeader + 8], 8) << "model.dat is deflated in the fixture";
  // Adds one to the 32-bit field at `inLocal` of the local header and `inCentral` of the central one.
  const auto bumped = [&](std::size_t inLocal, std::size_t inCentral) {
    std::string changed = bytes;
    for (const std::size_t at : {localHeader + inLocal, centralHeader + inCentral}) {
      std::uint32_t value = 0;
      for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(changed[at + static_cast<std::size_t>(k)]);
      ++value;
      for (std::size_t k = 0; k < 4; ++k) changed[at + k] = static_cast<char>(value >> (8 * k));
    }
    return changed;
  };
  std::string dataChanged = bytes;
  const std::size_t data = localHeader + 30 + name.size();
  dataChanged[data + 2] = static_cast<char>(~dataChanged[data + 2]);
  struct Case {
    const char* what;
    std::string file;
  };
  for (const Case& c : {Case{"a CRC that the data does not have", bumped(14, 16)},
                        Case{"a size one byte more than the data makes", bumped(22, 24)},
                        Case{"a byte of the deflated data changed", dataChanged}}) {
    test::TempDir dir;
    const substitute::LoadResult loaded = LoadBytes(dir, c.file);
    EXPECT_NE(loaded.code, substitute::kOpened) << c.what;
    EXPECT_EQ(loaded.why, "model.dat in its ZIP archive is damaged") << c.what;
  }
  test::TempDir dir;
  EXPECT_EQ(LoadBytes(dir, bytes).code, substitute::kOpened) << "the file as it is";
}

// Faces in the scene's root and definitions, and the instances placing definitions.
std::size_t EntitiesIn(const substitute::Scene& scene) {
  std::size_t count = scene.root.faces.size() + scene.root.instances.size();
  for (const auto& definition : scene.definitions) {
    count += definition->entities.faces.size() + definition->entities.instances.size();
  }
  return count;
}

// Cut at every sixteenth of its length, or with bytes changed all through: a refusal with a reason
// or a scene, in bounded time, never a crash (the sanitizer builds run this too).
TEST(SkpLoader, DamagedFilesAreRefusedOrRead) {
  std::vector<std::filesystem::path> files = {kSquare, kSquare.parent_path() / "square_2017.skp"};
  const std::filesystem::path shared = std::filesystem::path(test::paths::kSharedModels) / "skp";
  // Both containers: the object stream with textures, components, groups and SketchUp 2020's own
  // bytes.
  for (const char* sample : {"openskp/SU_File.skp", "openskp/chair_and_table.skp", "kenney/wall.skp", "kenney/Car.skp",
                             "sketchup/skp-v6.skp"}) {
    if (std::filesystem::exists(shared / sample)) files.push_back(shared / sample);
  }
  for (const auto& file : files) {
    const std::string bytes = Read(file);
    test::TempDir dir;
    const bool stream = substitute::ReadSkpHeader(BytesOf(bytes))->container == substitute::SkpContainer::Stream;
    const substitute::LoadResult whole = LoadBytes(dir, bytes);
    ASSERT_EQ(whole.code, substitute::kOpened) << file << ": " << whole.why;
    for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
      const substitute::LoadResult loaded = LoadBytes(dir, bytes.substr(0, bytes.size() * sixteenth / 16));
      if (loaded.code == substitute::kOpened && stream) {
        // An object stream holds the model before its styles and pages, which the reader does not
        // follow: a file cut among those still holds the whole model, and gives nothing else.
        EXPECT_EQ(EntitiesIn(*loaded.scene), EntitiesIn(*whole.scene)) << file << " cut at " << sixteenth << "/16";
        continue;
      }
      EXPECT_NE(loaded.code, substitute::kOpened) << file << " cut at " << sixteenth << "/16";
      EXPECT_FALSE(loaded.why.empty());
    }
    // Bytes flipped one at a time across the file, a few hundred places.
    const std::size_t step = std::max<std::size_t>(1, bytes.size() / 300);
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(~damaged[at]);
      const substitute::LoadResult loaded = LoadBytes(dir, damaged);
      EXPECT_TRUE(loaded.code == substitute::kOpened ? loaded.scene != nullptr : !loaded.why.empty()) << at;
    }
  }
}

// The real samples, against the facts an independent reader measured (the folder's README): the
// area of the faces placed (the model file holds both sides, in 0.254-inch units), the box and the
// textures of the textured materials used. Files without faces end as such files do.
struct Sample {
  const char* file;
  double area;  // square inches, one side; 0: not compared; negative: the file has no faces
  double lo[3];
  double hi[3];
  std::size_t textures;
};

// The colours of the untextured materials that the same reader measured on visible sides of the
// sample (materials.tsv beside the samples).
std::vector<std::array<int, 3>> UsedColours(const std::filesystem::path& table, const std::string& file) {
  std::vector<std::array<int, 3>> colours;
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, material, rgb, opacity, textured, used;
    std::getline(fields, name, '\t');
    std::getline(fields, material, '\t');
    std::getline(fields, rgb, '\t');
    std::getline(fields, opacity, '\t');
    std::getline(fields, textured, '\t');
    std::getline(fields, used, '\t');
    std::array<int, 3> colour{};
    if (name != file || textured != "no" || used.empty() || std::stol(used) == 0 ||
        std::sscanf(rgb.c_str(), "%d,%d,%d", &colour[0], &colour[1], &colour[2]) != 3) {
      continue;
    }
    colours.push_back(colour);
  }
  return colours;
}

TEST(SkpSamples, MatchTheMeasuredFacts) {
  const std::filesystem::path shared = std::filesystem::path(test::paths::kSharedModels) / "skp";
  if (!std::filesystem::exists(shared)) GTEST_SKIP() << "the shared SketchUp files are not here: " << shared;
  constexpr double kNoFaces = -1;
  const std::vector<Sample> samples = {
      {"openskp/SU_File.skp", 21306.8, {-23.907, -116.19, 0}, {39.37, 0, 39.37}, 0},
      // Its faces' own loops give 143 805 square inches (Newell's formula on the file's vertices),
      // which the model file holds; the README's reader measured 138 273 from the same faces.
      {"openskp/Untitled.skp", 0, {4.677, -81.066, 0}, {532.903, 204.255, 111.024}, 0},
      {"openskp/blank_v17.skp", kNoFaces, {}, {}, 0},
      {"openskp/capilla_quiroz_v17.skp", 231159, {-326.719, 0, -23.419}, {784.443, 222.211, 145.976}, 3},
      {"openskp/chair_and_table.skp", 4261.61, {-27, -10, 0}, {22, 10, 34}, 0},
      {"openskp/gondola_v20.skp", 317279, {1817.67, 130.857, 0}, {1968.05, 320.507, 123.631}, 0},
      {"openskp/single_material_v17.skp", kNoFaces, {}, {}, 0},
      {"openskp/ref_arc.skp", kNoFaces, {}, {}, 0},
      {"openskp/ref_attributes.skp", 10000, {0, 0, 0}, {100, 100, 0}, 0},
      {"openskp/ref_auto_triangulate.skp", 111.237, {0, 0, 0}, {10, 10, 5}, 0},
      {"openskp/ref_circle.skp", 4800, {10, 10, 0}, {90, 90, 0}, 0},
      {"openskp/ref_holes.skp", 18400, {0, 0, 0}, {200, 100, 0}, 0},
      {"openskp/ref_materials_and_layers.skp", 20000, {0, 0, 0}, {100, 100, 10}, 0},
      {"openskp/ref_multi_face_shared_edge.skp", 20000, {0, 0, 0}, {200, 100, 0}, 0},
      {"openskp/ref_polyline.skp", kNoFaces, {}, {}, 0},
      {"openskp/ref_single_face.skp", 10000, {0, 0, 0}, {100, 100, 0}, 0},
      {"openskp/ref_slot_boundary.skp", 1600, {0, 0, 0}, {31991, 1, 0}, 0},
      {"kenney/floor.skp", 1550, {-19.685, -19.685, 0}, {19.685, 19.685, 0}, 0},
      {"kenney/wall.skp", 9300.02, {-19.685, -19.685, 0}, {19.685, 19.685, 39.37}, 1},
      {"kenney/Car.skp", 497.084, {-4.491, -6.197, 0}, {4.491, 6.197, 7.661}, 0},
      {"sketchup/skp-v6.skp", 7483.26, {0, 0, 0}, {39.409, 47.244, 21.693}, 0},
      {"sketchup/component-test-v14.skp", 9300.02, {0, 0, 0}, {39.37, 39.37, 39.37}, 0},
  };
  constexpr double kScale = 0.254;
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.file);
    test::TempDir dir;
    const test::Converted c = test::Convert(test::CopyIn(dir, shared / sample.file));
    if (sample.area == kNoFaces) {
      EXPECT_EQ(c.status, 1);
      ASSERT_EQ(c.messages.size(), 1u);
      EXPECT_EQ(test::Printable(c.messages[0].text), "The model has no faces to convert.");
      continue;
    }
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.model.error, ReadError::None);
    EXPECT_TRUE(c.problems.empty());
    if (sample.area > 0) {
      const double area = test::Area(c.model.model) / (2 * kScale * kScale);
      EXPECT_NEAR(area, sample.area, 0.005 * sample.area);
    }
    const test::Box box = test::BoxOf(c.model.model);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(box.lo[k] / kScale, sample.lo[k], 0.01) << "axis " << k;
      EXPECT_NEAR(box.hi[k] / kScale, sample.hi[k], 0.01) << "axis " << k;
    }
    std::size_t textures = 0;
    if (std::filesystem::exists(c.images)) {
      for ([[maybe_unused]] const auto& image : std::filesystem::directory_iterator(c.images)) ++textures;
    }
    EXPECT_EQ(textures, sample.textures);
    // Every untextured material that paints a visible side has a mesh of its colour.
    for (const std::array<int, 3>& rgb : UsedColours(shared / "materials.tsv", sample.file)) {
      const bool drawn = std::any_of(c.model.model.meshes.begin(), c.model.model.meshes.end(), [&](const auto& mesh) {
        return std::lround(mesh->color.x * 255) == rgb[0] && std::lround(mesh->color.y * 255) == rgb[1] &&
               std::lround(mesh->color.z * 255) == rgb[2];
      });
      EXPECT_TRUE(drawn) << "no mesh of colour " << rgb[0] << "," << rgb[1] << "," << rgb[2];
    }
  }
}

}  // namespace
}  // namespace talvorin
