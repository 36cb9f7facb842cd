// Face reading: which appearance each side gets, the mirror exchange, hidden faces.
#include <gtest/gtest.h>

#include <array>

#include "mesh/face_converter.h"
#include "scene_support.h"
#include "test_paths.h"
#include "sdk/substitute/c_api/refs.h"
#include "sdk/substitute/scene/scene.h"
#include "sdk/substitute/tessellation/shared_tessellation.h"
#include "sdk/substitute/tessellation/tessellation.h"
#include "walk/convert.h"

namespace talvorin {
namespace {

using Rgb = std::array<int, 3>;

std::vector<Rgb> RecordColors(const SKPExporter& exporter) {
  std::vector<Rgb> colors;
  for (const auto& mesh : exporter.meshes) {
    colors.push_back({static_cast<int>(mesh->color.x * 255.0f + 0.5f), static_cast<int>(mesh->color.y * 255.0f + 0.5f),
                      static_cast<int>(mesh->color.z * 255.0f + 0.5f)});
  }
  return colors;
}

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kWhite{255, 255, 255};

const char kMaterials[] =
    R"("materials": [{"name": "red", "color": [255, 0, 0]}, {"name": "blue", "color": [0, 0, 255]},
                                            {"name": "green", "color": [0, 255, 0, 7]}])";

std::string FaceScene(const std::string& face, const std::string& groupMaterial, const std::string& transform) {
  return std::string("{") + kMaterials + R"(, "entities": {"groups": [{"material": )" + groupMaterial +
         R"(, "transform": )" + transform + R"(, "entities": {"faces": [)" + face + "]}}]}}";
}

struct AppearanceCase {
  const char* name;
  bool frontAffine;
  bool backAffine;
  bool groupMaterial;
  std::vector<Rgb> records;  // front side first; equal appearances merge into one record
};

class SideAppearance : public testing::TestWithParam<AppearanceCase> {};

TEST_P(SideAppearance, Resolved) {
  const AppearanceCase& c = GetParam();
  const std::string face =
      std::string(R"({"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "red", "affine": )") +
      (c.frontAffine ? "true" : "false") + R"(}, "back": {"material": "blue", "affine": )" +
      (c.backAffine ? "true" : "false") + "}}";
  auto scene = test::LoadScene(FaceScene(face, c.groupMaterial ? "\"green\"" : "null", "null"));
  SKPExporter exporter;
  test::WalkScene(exporter, *scene);
  EXPECT_EQ(RecordColors(exporter), c.records);
}

INSTANTIATE_TEST_SUITE_P(Cases, SideAppearance,
                         testing::Values(AppearanceCase{"NeitherAffineInGroup", false, false, true, {kGreen}},
                                         AppearanceCase{"NeitherAffineNoGroup", false, false, false, {kWhite}},
                                         AppearanceCase{"BackAffineInGroup", false, true, true, {kBlue}},
                                         AppearanceCase{"BackAffineNoGroup", false, true, false, {kBlue}},
                                         AppearanceCase{"FrontAffineInGroup", true, false, true, {kRed}},
                                         AppearanceCase{"FrontAffineNoGroup", true, false, false, {kRed}},
                                         AppearanceCase{"BothAffineInGroup", true, true, true, {kRed, kBlue}},
                                         AppearanceCase{"BothAffineNoGroup", true, true, false, {kRed, kBlue}}),
                         [](const testing::TestParamInfo<AppearanceCase>& info) {
                           return std::string(info.param.name);
                         });

// Front red with s = 1 everywhere, back blue with s = 2: the record's u tells which array it read.
const char kTwoSidedFace[] = R"({"outer": [[0,0,0],[1,0,0],[0,1,0]],
    "front": {"material": "red", "stq": [[1,0,1],[1,0,1],[1,0,1]]},
    "back": {"material": "blue", "stq": [[2,0,1],[2,0,1],[2,0,1]]}})";

struct MirrorCase {
  const char* name;
  const char* transform;
  bool mirrored;
};

class MirrorExchange : public testing::TestWithParam<MirrorCase> {};

TEST_P(MirrorExchange, SwapsAppearanceAndCoordinatesButNotCornerOrder) {
  auto scene = test::LoadScene(FaceScene(kTwoSidedFace, "null", GetParam().transform));
  SKPExporter exporter;
  test::WalkScene(exporter, *scene);
  ASSERT_EQ(exporter.meshes.size(), 2u);
  const MeshData& front = *exporter.meshes[0];
  const MeshData& back = *exporter.meshes[1];
  const bool m = GetParam().mirrored;
  EXPECT_EQ(RecordColors(exporter), (std::vector<Rgb>{m ? kBlue : kRed, m ? kRed : kBlue}));
  EXPECT_EQ(front.vertices[0].uv.x, m ? 2.0f : 1.0f);
  EXPECT_EQ(back.vertices[0].uv.x, m ? 1.0f : 2.0f);
  // Corner order stays with the side: the front reversed, the back as the tessellation gave it.
  const auto tessellation = substitute::TessellateFace(*scene->root.groups[0]->entities.faces[0]);
  ASSERT_EQ(tessellation.indices.size(), 3u);
  const auto a = static_cast<std::int32_t>(tessellation.indices[0]);
  const auto b = static_cast<std::int32_t>(tessellation.indices[1]);
  const auto c = static_cast<std::int32_t>(tessellation.indices[2]);
  EXPECT_EQ(front.indices, (ChunkedArray<std::int32_t>{a, c, b}));
  EXPECT_EQ(back.indices, (ChunkedArray<std::int32_t>{a, b, c}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorExchange,
    testing::Values(MirrorCase{"Identity", "null", false},
                    MirrorCase{"XMirrored", "[-1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]", true},
                    MirrorCase{"HalfTurnAboutZ", "[-1,0,0,0, 0,-1,0,0, 0,0,1,0, 0,0,0,1]", false},
                    MirrorCase{"AllThreeMirrored", "[-2,0,0,0, 0,-3,0,0, 0,0,-4,0, 0,0,0,1]", true},
                    MirrorCase{"UniformScale", "[5,0,0,0, 0,5,0,0, 0,0,5,0, 1,2,3,1]", false},
                    // normalize gives NaN for the zero axis, so no product is negative.
                    MirrorCase{"ZeroLengthAxis", "[0,0,0,0, 0,-1,0,0, 0,0,1,0, 0,0,0,1]", false},
                    // The triple products are about -7e-51: -0 in single precision, not below zero.
                    MirrorCase{"TinyNegativeProduct", "[1,0,0,0, 0,1,0,0, 1,1,-1e-50,0, 0,0,0,1]", false}),
    [](const testing::TestParamInfo<MirrorCase>& info) { return std::string(info.param.name); });

TEST(ReadFace, HiddenFaceYieldsNothingEvenWhenTextured) {
  test::TempDir dir;
  auto scene = test::LoadScene(R"({"materials": [{"name": "t", "texture": {"file": ")" +
                               std::string(test::paths::kFixtures) + R"(/checker.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "hidden": true,
                              "front": {"material": "t"}, "back": {"material": "t"}}]}})");
  SKPExporter exporter;
  exporter.imagesFolder = test::ArgumentsFor(dir.Path() / "images/")[1];
  test::WalkScene(exporter, *scene);
  EXPECT_TRUE(exporter.meshes.empty());
  EXPECT_TRUE(exporter.textures.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "images"));
}

// A face the SDK cannot answer for: every query fails, each failure is counted, and the preset
// outputs give an empty tessellation, so no vertex or triangle is filed.
TEST(ReadFace, CallsThatFailAreCountedAndGiveNothing) {
  std::vector<std::unique_ptr<MeshData>> meshes;
  std::vector<std::unique_ptr<TextureHolder>> textures;
  const std::u16string name = u"m", images = u"images/";
  FaceConverter converter(meshes, textures, name, images);
  const SUFaceRef broken = SU_INVALID;
  const SUMaterialRef none = SU_INVALID;
  converter.ReadFace(broken, none, BaseTransform());
  EXPECT_GT(converter.unexpectedApiFailures, 0u);
  // Its (white, untextured) appearance gets its record, as any face's does, and it stays empty.
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->vertexCount, 0);
  EXPECT_EQ(meshes[0]->indexCount, 0);
}

// An SDK whose mesh helper names a vertex past those it delivered: the face is left out whole and
// counted, rather than filed with triangles that index past its vertices. (The substitute always
// answers consistently; the helper here shares a tessellation that the test spoils.)
TEST(ReadFace, IndexPastTheVerticesLeavesTheFaceOut) {
  auto scene = test::LoadScene(R"({"entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]]}]}})");
  const SUFaceRef face = substitute::RefTo<SUFaceRef>(scene->root.faces[0]);
  SUMeshHelperRef held = SU_INVALID;
  ASSERT_EQ(SUMeshHelperCreate(&held, face), SU_ERROR_NONE);
  scene->root.faces[0]->tessellation->tessellation.indices[4] = 4;  // the face has vertices 0 to 3

  std::vector<std::unique_ptr<MeshData>> meshes;
  std::vector<std::unique_ptr<TextureHolder>> textures;
  FaceConverter converter(meshes, textures, u"m", u"images/");
  converter.ReadFace(face, SU_INVALID, BaseTransform());
  EXPECT_EQ(converter.unexpectedApiFailures, 1u);
  EXPECT_TRUE(meshes.empty());
  EXPECT_EQ(SUMeshHelperRelease(&held), SU_ERROR_NONE);
}

}  // namespace
}  // namespace talvorin
