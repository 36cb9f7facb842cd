// Mesh building and merging, called directly with chosen arrays.
#include <gtest/gtest.h>

#include <cmath>

#include "base/numbers/narrow.h"
#include "walk/convert.h"
#include "scene_support.h"
#include "test_paths.h"

namespace talvorin {
namespace {

// One quad face whose front STQ is (2, 3, 1) at every vertex and whose back STQ is (2, 3, 2).
struct QuadFixture {
  // The materials text is spliced unquoted into the scene's JSON, so it must be a complete JSON
  // array. The faces stay the same whatever materials are given.
  QuadFixture(const std::string& materials = R"([{"name": "m"}])") {
    scene = test::LoadScene(R"({"materials": )" + materials + R"(, "entities": {"faces": [
        {"outer": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]],
         "front": {"stq": [[2,3,1],[2,3,1],[2,3,1],[2,3,1]]},
         "back": {"stq": [[2,3,2],[2,3,2],[2,3,2],[2,3,2]]}}]}})",
                            test::paths::kFixtures);
    // The handle only points into the scene, so it is good for as long as this fixture keeps the
    // scene alive.
    face.ptr = scene->root.faces[0];
  }

  // One side through CreateMesh with the quad's own vertices and the given triangles.
  void Create(SKPExporter& exporter, std::vector<std::size_t> indices, bool reverse,
              SUColor color = {255, 255, 255, 255}, SUTransformation transform = BaseTransform(),
              bool usingParentMaterial = false, SUMaterialRef material = SU_INVALID, SUTextureRef texture = SU_INVALID,
              std::vector<SUVector3D> normals = std::vector<SUVector3D>(4, SUVector3D{0, 0, 1})) {
    const std::vector<SUPoint3D> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    exporter.CreateMesh(face, material, texture, color, transform, 4, static_cast<std::int32_t>(indices.size() / 3),
                        vertices, normals, indices, reverse, /*mirrored=*/false, usingParentMaterial);
  }

  std::unique_ptr<substitute::Scene> scene;
  SUFaceRef face = SU_INVALID;
};

TEST(CreateMesh, FrontSideReversesEachTriangle) {
  QuadFixture quad;
  SKPExporter front;
  quad.Create(front, {0, 1, 2, 2, 3, 0}, /*reverse=*/true);
  // Reversing keeps each triangle's first index and swaps the other two: {0, 1, 2} becomes {0, 2,
  // 1} and {2, 3, 0} becomes {2, 0, 3}. The extra parentheses stop the macro from splitting its
  // arguments at the commas inside the braces.
  EXPECT_EQ(front.meshes[0]->indices, (ChunkedArray<std::int32_t>{0, 2, 1, 2, 0, 3}));
  SKPExporter back;
  quad.Create(back, {0, 1, 2, 2, 3, 0}, /*reverse=*/false);
  EXPECT_EQ(back.meshes[0]->indices, (ChunkedArray<std::int32_t>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(back.meshes[0]->indexCount, 6);
  EXPECT_EQ(back.meshes[0]->vertexCount, 4);
}

TEST(CreateMesh, RecordFieldsAsBuilt) {
  QuadFixture quad;
  SKPExporter exporter;
  quad.Create(exporter, {0, 1, 2}, true, SUColor{51, 102, 255, 0});
  const MeshData& mesh = *exporter.meshes[0];
  // Indices 0, 5, 10 and 15 are the diagonal, so the record holds an identity matrix. The
  // transform passed in shows up in the vertex positions instead.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(mesh.matrix[k], k % 5 == 0 ? 1.0f : 0.0f);
  // Without a texture each channel is divided by 255: 51 gives 0.2, 102 gives 0.4, 255 gives 1.
  // The alpha of 0 has no effect.
  EXPECT_EQ(mesh.color, (Vector3{0.2f, 0.4f, 1.0f}));
  EXPECT_EQ(mesh.materialFactor, 1.0f);
  EXPECT_EQ(TextOf(mesh.textureName), u"");
  EXPECT_EQ(TextOf(mesh.meshName), u"MeshName.jpg");
  // Positions: the base transform scales by the single 0.254; vertex 2 is (1, 1, 0).
  EXPECT_EQ(mesh.vertices[2].position, (Vector3{0.254f, 0.254f, 0.0f}));
  EXPECT_EQ(mesh.vertices[2].auxiliary, (Vector3{0, 0, 0}));
}

struct UvCase {
  const char* name;
  bool reverse;              // true: front STQ (2,3,1); false: back STQ (2,3,2)
  bool usingParentMaterial;  // scales 0.5 and 0.25 from the texture, when there is one
  bool textured;
  // Expected result, compared exactly. The inputs are chosen so that every product and quotient is
  // exact in binary, so a new case needs values of that kind too.
  Vector2 uv;
};

class TextureCoordinates : public testing::TestWithParam<UvCase> {};

TEST_P(TextureCoordinates, ScaledAndFlipped) {
  QuadFixture quad(R"([{"name": "m", "texture": {"file": "checker.png", "s_scale": 0.5, "t_scale": 0.25}}])");
  test::TempDir dir;
  SKPExporter exporter;
  exporter.imagesFolder = test::ArgumentsFor(dir.Path() / "images/")[1];
  SUMaterialRef material{quad.scene->materials[0].get()};
  SUTextureRef texture = SU_INVALID;
  // The untextured case still passes a valid material, so only the texture handle is missing and
  // there is nothing to read the scales from.
  if (GetParam().textured) SUMaterialGetTexture(material, &texture);
  quad.Create(exporter, {0, 1, 2}, GetParam().reverse, {255, 255, 255, 255}, BaseTransform(),
              GetParam().usingParentMaterial, material, texture);
  const Vector2 uv = exporter.meshes[0]->vertices[0].uv;
  EXPECT_EQ(uv.x, GetParam().uv.x);
  EXPECT_EQ(uv.y, GetParam().uv.y);
}

// u is s / q and v is t / q negated, each multiplied by the texture's scale when the parent's
// material is used. The back side gives 2 / 2 = 1 and -(3 / 2) = -1.5. The parent case gives 2 *
// 0.5 = 1 and -(3 * 0.25) = -0.75. With no texture the scales are not applied and (2, -3) remains.
INSTANTIATE_TEST_SUITE_P(Cases, TextureCoordinates,
                         testing::Values(UvCase{"Plain", true, false, true, {2.0f, -3.0f}},
                                         UvCase{"DividedByQ", false, false, true, {1.0f, -1.5f}},
                                         UvCase{"ParentMaterialScales", true, true, true, {1.0f, -0.75f}},
                                         UvCase{"ParentMaterialWithoutTexture", true, true, false, {2.0f, -3.0f}}),
                         [](const testing::TestParamInfo<UvCase>& info) { return std::string(info.param.name); });

TEST(CreateMesh, TexturedSideIsWhiteAt255AndNamedByItsTexture) {
  QuadFixture quad(R"([{"name": "m", "color": [1, 2, 3], "texture": {"file": "checker.png"}}])");
  test::TempDir dir;
  SKPExporter exporter;
  exporter.modelName = u"house";
  exporter.imagesFolder = test::ArgumentsFor(dir.Path() / "images/")[1];
  SUMaterialRef material{quad.scene->materials[0].get()};
  SUTextureRef texture = SU_INVALID;
  SUMaterialGetTexture(material, &texture);
  quad.Create(exporter, {0, 1, 2}, true, {1, 2, 3, 255}, BaseTransform(), false, material, texture);
  // A textured side ignores the colour passed in and stores 255 per channel, not the 0 to 1 range
  // that untextured sides use.
  EXPECT_EQ(exporter.meshes[0]->color, (Vector3{255.0f, 255.0f, 255.0f}));
  // The name is built from the model name, the texture's number (0 for the first one) and a fixed
  // ending, so the source's own name and its .png type do not appear in it.
  EXPECT_EQ(TextOf(exporter.meshes[0]->textureName), u"house0tex.jpg");
}

// A side whose image could not be written names no file: it is converted untextured, in its
// material's own colour, and the failure is still listed with its reason.
struct UnwrittenCase {
  const char* name;
  const char* file;      // the texture's file in the scene's folder
  const char* bytes;     // what the file holds; null: no such file; "checker": the fixture's PNG
  const char* images;    // the images folder below the scene's folder
  const char* reason;    // what the failure says
};

class UnwrittenTexture : public testing::TestWithParam<UnwrittenCase> {};

TEST_P(UnwrittenTexture, SideIsUntexturedInItsMaterialsColour) {
  const UnwrittenCase& c = GetParam();
  test::TempDir dir;
  // The null test has to come first, because building a std::string from a null pointer is
  // undefined. The std::string also makes this a comparison of text rather than of pointers.
  if (c.bytes != nullptr && std::string(c.bytes) == "checker") {
    std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / "checker.png", dir.Path() / c.file);
  } else if (c.bytes != nullptr) {
    dir.Write(c.file, c.bytes);
  }
  // generic_string() writes forward slashes. Backslashes in a native Windows path would be read as
  // escapes inside the JSON string.
  QuadFixture quad(std::string(R"([{"name": "red", "color": [200, 10, 20], "texture": {"file": ")") +
                   (dir.Path() / c.file).generic_string() + R"("}}])");
  SKPExporter exporter;
  exporter.modelName = u"house";
  exporter.imagesFolder = test::ArgumentsFor(dir.Path() / c.images)[1];
  SUMaterialRef material{quad.scene->materials[0].get()};
  SUTextureRef texture = SU_INVALID;
  SUMaterialGetTexture(material, &texture);
  // Both sides go through one exporter, so the second call meets a texture that has already
  // failed. It must reach the same untextured result without adding another failure.
  for (const bool reverse : {true, false}) {
    quad.Create(exporter, {0, 1, 2}, reverse, {200, 10, 20, 255}, BaseTransform(), false, material, texture);
  }
  ASSERT_EQ(exporter.meshes.size(), 1u) << "both sides in one untextured record";
  EXPECT_EQ(TextOf(exporter.meshes[0]->textureName), u"");
  // The division is done in double and narrowed afterwards, because the comparison allows no
  // tolerance.
  EXPECT_EQ(exporter.meshes[0]->color, (Vector3{NarrowToFloat(200 / 255.0), NarrowToFloat(10 / 255.0),
                                                NarrowToFloat(20 / 255.0)}));
  ASSERT_EQ(exporter.TextureFailures().size(), 1u) << "listed once, not tried again";
  EXPECT_EQ(exporter.TextureFailures()[0].material, "red");
  EXPECT_EQ(exporter.TextureFailures()[0].reason, std::string(c.reason));
  // The failed texture stays in the list, marked as not written, so its place is not handed to a
  // later texture.
  ASSERT_EQ(exporter.textures.size(), 1u) << "it keeps its number";
  EXPECT_FALSE(exporter.textures[0]->written);
}

// The WebP bytes hold no zero, which would end the C string early, and the last hex escape stops
// at the W because that is not a hex digit. The last case uses a good image, so its failure can
// only come from the images folder, whose parents do not exist.
INSTANTIATE_TEST_SUITE_P(Cases, UnwrittenTexture,
                         testing::Values(UnwrittenCase{"Missing", "gone.png", nullptr, "images/", "not found"},
                                         UnwrittenCase{"NotAnImage", "text.png", "plain text", "images/",
                                                       "not an image"},
                                         UnwrittenCase{"TypeNotRead", "photo.webp", "RIFF\x10\x10\x10\x10WEBPVP8 ",
                                                       "images/", "not an image type that is read"},
                                         UnwrittenCase{"FolderCannotBeMade", "checker.png", "checker",
                                                       "no/such/parent/images/", "cannot write"}),
                         [](const testing::TestParamInfo<UnwrittenCase>& info) { return std::string(info.param.name); });

TEST(CreateMesh, NormalsFollowTheLinearPartAndAreUnit) {
  QuadFixture quad;
  SUTransformation moveOnly{};
  moveOnly.values[0] = moveOnly.values[5] = moveOnly.values[10] = moveOnly.values[15] = 1.0;
  // Element 12 is the x translation. It moves vertex 1 from x = 1 to 51 but must not reach the
  // normal: (0, 0, 3) becomes (0, 0, 1) by scaling to unit length alone.
  moveOnly.values[12] = 50.0;
  SKPExporter moved;
  quad.Create(moved, {0, 1, 2}, true, {}, moveOnly, false, SU_INVALID, SU_INVALID,
              std::vector<SUVector3D>(4, SUVector3D{0, 0, 3}));
  EXPECT_EQ(moved.meshes[0]->vertices[0].normal, (Vector3{0, 0, 1}));
  EXPECT_EQ(moved.meshes[0]->vertices[1].position.x, 51.0f);

  // The normal is multiplied by the linear part itself, not by its inverse transpose: (1, 1, 0)
  // becomes (2, 1, 0), whose length is the square root of 5. The copied translation of 50 again
  // plays no part.
  SUTransformation doubleX = moveOnly;
  doubleX.values[0] = 2.0;
  SKPExporter stretched;
  quad.Create(stretched, {0, 1, 2}, true, {}, doubleX, false, SU_INVALID, SU_INVALID,
              std::vector<SUVector3D>(4, SUVector3D{1, 1, 0}));
  const Vector3 n = stretched.meshes[0]->vertices[0].normal;
  EXPECT_NEAR(n.x, 2 / std::sqrt(5.0), 1e-6);
  EXPECT_NEAR(n.y, 1 / std::sqrt(5.0), 1e-6);
  EXPECT_EQ(n.z, 0.0f);

  // Each vertex keeps its own normal, whether or not it repeats the one before.
  SKPExporter mixed;
  // The normals repeat, change and then return to the first value, so a result reused from the
  // previous vertex at the wrong moment would show. Vertex 3 is in no triangle, yet its normal is
  // converted as well.
  quad.Create(mixed, {0, 1, 2}, true, {}, moveOnly, false, SU_INVALID, SU_INVALID,
              {SUVector3D{0, 0, 3}, SUVector3D{0, 0, 3}, SUVector3D{3, 0, 0}, SUVector3D{0, 0, 3}});
  const Vector3 expected[] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(mixed.meshes[0]->vertices[i].normal, expected[i]) << "vertex " << i;
}

struct MergeCase {
  const char* name;
  SUColor first;
  SUColor second;
  bool merged;
};

class Merging : public testing::TestWithParam<MergeCase> {};

// The first side is a front and the second a back, so a merge also shows that the side is not part
// of the key. Neither has a texture, which leaves colour as the only difference between the cases.
TEST_P(Merging, ByTextureNameAndColour) {
  QuadFixture quad;
  SKPExporter exporter;
  quad.Create(exporter, {0, 1, 2}, true, GetParam().first);
  quad.Create(exporter, {0, 1, 2}, false, GetParam().second);
  if (GetParam().merged) {
    ASSERT_EQ(exporter.meshes.size(), 1u);
    EXPECT_EQ(exporter.meshes[0]->vertexCount, 8);
    // The second side keeps its order {0, 1, 2} and is shifted by the 4 vertices already there,
    // giving {4, 5, 6}. Equal vertices are not shared, hence 8 of them.
    EXPECT_EQ(exporter.meshes[0]->indices, (ChunkedArray<std::int32_t>{0, 2, 1, 4, 5, 6}));
  } else {
    EXPECT_EQ(exporter.meshes.size(), 2u);
  }
}

// Alpha does not count because the record's colour has only three channels. One unit, a step of
// 1/255, is enough to keep two records apart.
INSTANTIATE_TEST_SUITE_P(Cases, Merging,
                         testing::Values(MergeCase{"SameColour", {10, 20, 30, 255}, {10, 20, 30, 255}, true},
                                         MergeCase{"AlphaOnlyDiffers", {10, 20, 30, 255}, {10, 20, 30, 0}, true},
                                         MergeCase{"OneUnitInRed", {10, 20, 30, 255}, {11, 20, 30, 255}, false},
                                         MergeCase{"OneUnitInBlue", {10, 20, 30, 255}, {10, 20, 31, 255}, false}),
                         [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(CreateMesh, RecordsKeepTheOrderOfTheirFirstSideAndNeverRepeatAKey) {
  QuadFixture quad;
  SKPExporter exporter;
  const SUColor a{1, 0, 0, 255}, b{2, 0, 0, 255}, c{3, 0, 0, 255};
  // Equal colours are mostly not adjacent here, so a match must be looked for among all records,
  // not just the latest. Colour a comes first, third and last: 3 sides of 4 vertices make the 12
  // expected below.
  for (SUColor color : {a, b, a, c, b, a}) quad.Create(exporter, {0, 1, 2}, true, color);
  ASSERT_EQ(exporter.meshes.size(), 3u);
  EXPECT_EQ(exporter.meshes[0]->color.x, 1 / 255.0f);
  EXPECT_EQ(exporter.meshes[1]->color.x, 2 / 255.0f);
  EXPECT_EQ(exporter.meshes[2]->color.x, 3 / 255.0f);
  EXPECT_EQ(exporter.meshes[0]->vertexCount, 12);
  // Each side adds 3 indices, so position 6 starts the third side of colour a, and its index 0
  // becomes 0 + 8.
  EXPECT_EQ(exporter.meshes[0]->indices[6], 8) << "third side's first index, offset by 8 vertices";
}

TEST(CreateMesh, EmptySideStillMakesARecord) {
  QuadFixture quad;
  SKPExporter exporter;
  // Called directly because the fixture's Create always passes four vertices. Zero counts with
  // empty arrays are valid input and still produce a record.
  exporter.CreateMesh(quad.face, SUMaterialRef SU_INVALID, SUTextureRef SU_INVALID, {9, 9, 9, 9}, BaseTransform(), 0, 0,
                      {}, {}, {}, true, false, false);
  ASSERT_EQ(exporter.meshes.size(), 1u);
  EXPECT_EQ(exporter.meshes[0]->vertexCount, 0);
  EXPECT_EQ(exporter.meshes[0]->indexCount, 0);
}

TEST(AppendMesh, OffsetsTheAppendedIndices) {
  MeshData dest;
  // The arrays and their counts are separate fields, so a mesh built by hand must set both.
  dest.vertices.resize(4);
  dest.vertexCount = 4;
  dest.indices = {0, 1, 2};
  dest.indexCount = 3;
  dest.color = {0.5f, 0.5f, 0.5f};
  MeshData mesh;
  mesh.vertices.resize(3);
  mesh.vertices[2].position.x = 7.0f;
  mesh.vertexCount = 3;
  mesh.indices = {0, 2, 1};
  mesh.indexCount = 3;
  SKPExporter::AppendMesh(dest, mesh);
  EXPECT_EQ(dest.vertexCount, 7);
  EXPECT_EQ(dest.vertices.size(), 7u);
  EXPECT_EQ(dest.vertices[6].position.x, 7.0f);
  EXPECT_EQ(dest.indexCount, 6);
  EXPECT_EQ(dest.indices, (ChunkedArray<std::int32_t>{0, 1, 2, 4, 6, 5}));
  // The offset is written into the source mesh too: {0, 2, 1} plus the 4 vertices dest held
  // beforehand becomes {4, 6, 5}. After the call the source's indices refer to dest's vertices, no
  // longer to its own.
  EXPECT_EQ(mesh.indices, (ChunkedArray<std::int32_t>{4, 6, 5}));
  // The appended mesh never had its colour set. The destination's colour stands, so callers must
  // match colours before appending.
  EXPECT_EQ(dest.color, (Vector3{0.5f, 0.5f, 0.5f}));
}

TEST(Vector3Equality, ExactWithSignedZerosEqualAndNaNNever) {
  const float nan = std::nanf("");
  EXPECT_TRUE((Vector3{0.0f, 1, 2} == Vector3{-0.0f, 1, 2}));
  EXPECT_FALSE((Vector3{nan, 1, 2} == Vector3{nan, 1, 2}));
  // nextafter gives the closest float above 1, the smallest difference possible there, so any
  // tolerance in the comparison would fail this line.
  EXPECT_FALSE((Vector3{1, 1, 2} == Vector3{std::nextafter(1.0f, 2.0f), 1, 2}));
}

}  // namespace
}  // namespace talvorin
