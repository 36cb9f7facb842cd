// The glTF export read back with Assimp: triangles wound counter-clockwise about their normals,
// each side's appearance facing the side it faced in the source (mirrored placements included),
// and the same triangles and bounding box as the model file, in glTF's axes.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <limits>

#include "app/job/import_job.h"
#include "modelfile/gltf_export.h"
#include "modelfile/model_reader.h"
#include "test_paths.h"
#include "test_support.h"

namespace talvorin {
namespace {

// Converts `input` with the import job, then exports the model file beside it as a .glb.
std::filesystem::path ConvertAndExport(const std::filesystem::path& input, ReadResult& model) {
  test::RecordingPlatform platform(test::ArgumentsFor(input));
  EXPECT_EQ(RunImport(platform), 0);
  std::filesystem::path talt = input;
  talt.replace_extension(".talt");
  model = ReadModelFile(talt);
  EXPECT_EQ(model.error, ReadError::None);
  std::filesystem::path glb = input;
  glb.replace_extension(".glb");
  const GltfExport exported = ExportGlb(model.model, input.parent_path() / "images", glb);
  EXPECT_TRUE(exported.written) << exported.error;
  EXPECT_TRUE(exported.warnings.empty());
  return glb;
}

aiVector3D Cross(const aiVector3D& u, const aiVector3D& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// A square whose front (+z in the source, +y in glTF) is red and back blue, placed as it is and
// mirrored across x.
constexpr char kTwoSided[] = R"({
  "materials": [{"name": "red", "color": [255, 0, 0]}, {"name": "blue", "color": [0, 0, 255]}],
  "definitions": [{"name": "panel", "entities": {"faces": [{
    "outer": [[0,0,0],[10,0,0],[10,10,0],[0,10,0]], "front": {"material": "red"}, "back": {"material": "blue"}}]}}],
  "entities": {"instances": [
    {"definition": "panel"},
    {"definition": "panel", "transform": [-1,0,0,0, 0,1,0,0, 0,0,1,0, 30,0,0,1]}]}})";

TEST(GltfExport, EachSideShowsItsOwnAppearanceWoundCounterClockwise) {
  test::TempDir dir;
  ReadResult model;
  const auto glb = ConvertAndExport(dir.Write("panel.json", kTwoSided), model);
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(glb.string(), aiProcess_PreTransformVertices);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  int red = 0, blue = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    aiColor4D colour;
    ASSERT_EQ(aiGetMaterialColor(scene->mMaterials[mesh.mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &colour), aiReturn_SUCCESS);
    const bool isRed = colour.r > 0.5f;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      ASSERT_EQ(face.mNumIndices, 3u);
      const aiVector3D &a = mesh.mVertices[face.mIndices[0]], &b = mesh.mVertices[face.mIndices[1]],
                       &c = mesh.mVertices[face.mIndices[2]];
      const aiVector3D winding = Cross(b - a, c - a);
      for (unsigned k = 0; k < 3; ++k) {
        EXPECT_GT(winding * mesh.mNormals[face.mIndices[k]], 0.0f) << "counter-clockwise about its normal";
      }
      // The source's front faced +z, which is glTF's +y; its back faced the other way.
      EXPECT_GT(isRed ? winding.y : -winding.y, 0.0f) << (isRed ? "red" : "blue") << " triangle " << f;
      (isRed ? red : blue)++;
    }
  }
  EXPECT_EQ(red, 4) << "two triangles in each placement";
  EXPECT_EQ(blue, 4);
}

// A face whose loop has a corner on a straight edge is clipped with a sliver there, whose winding
// is rounding's. Met first at two of the face's corners, it once turned their normals to the back,
// and the triangles beside it showed dark.
TEST(GltfExport, ASliverDoesNotTurnTheNormalsOfTheFaceAroundIt) {
  auto mesh = std::make_unique<MeshData>();
  mesh->vertices.resize(4);
  mesh->vertices[1].position = {10, 0, 0};
  mesh->vertices[2].position = {0, 10, 0};
  mesh->vertices[3].position = {5, 0.001f, 0};  // on the edge from 0 to 1, but for rounding
  for (std::size_t i = 0; i < 4; ++i) mesh->vertices[i].normal = {0, 0, 1};
  mesh->vertexCount = 4;
  mesh->indices = {0, 1, 3, 0, 2, 1};  // the sliver first; both clockwise seen from the front but for it
  mesh->indexCount = 6;
  BinaryModel model = MakeEmptyModel();
  model.meshes.push_back(std::move(mesh));
  model.meshCount = 1;
  test::TempDir dir;
  const auto glb = dir.Path() / "sliver.glb";
  ASSERT_TRUE(ExportGlb(model, dir.Path() / "images", glb).written);
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(glb.string(), aiProcess_PreTransformVertices);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumMeshes, 1u);
  const aiMesh& out = *scene->mMeshes[0];
  ASSERT_EQ(out.mNumFaces, 2u);
  const aiFace& face = out.mFaces[1];
  const aiVector3D &a = out.mVertices[face.mIndices[0]], &b = out.mVertices[face.mIndices[1]],
                   &c = out.mVertices[face.mIndices[2]];
  const aiVector3D winding = Cross(b - a, c - a);
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_GT(winding * out.mNormals[face.mIndices[k]], 0.0f) << "corner " << k;
  }
}

// Triangle count and bounding box of a model file, in glTF's axes (x, z, -y).
struct Extent {
  unsigned triangles = 0;
  aiVector3D lo{std::numeric_limits<float>::infinity()}, hi{-std::numeric_limits<float>::infinity()};
  void Add(const aiVector3D& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
};

// A texture name with a path in it is never followed: the file it leads to is not embedded (a
// model file could otherwise carry /etc/passwd into an export), and the export says so. Nor is
// the export written through a link at its name.
TEST(GltfExport, OnlyPlainTextureNamesAreEmbeddedAndLinksAreReplaced) {
  test::TempDir dir;
  dir.Write("images/m0tex.jpg", "an image");
  dir.Write("secret.txt", "SECRET BYTES");
  const BinaryModel model = test::OneTexturedTriangle(u"../secret.txt");
  const auto glb = dir.Path() / "m.glb";
  std::error_code ec;
  std::filesystem::create_symlink(dir.Path() / "secret.txt", glb, ec);
  const GltfExport exported = ExportGlb(model, dir.Path() / "images", glb);
  ASSERT_TRUE(exported.written) << exported.error;
  ASSERT_EQ(exported.warnings.size(), 1u);
  EXPECT_EQ(exported.warnings[0], "texture name \"../secret.txt\" is not a plain file name; left out");
  const auto bytes = test::ReadBytes(glb);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("SECRET"), std::string::npos);
  EXPECT_FALSE(std::filesystem::is_symlink(glb));
  const auto secret = test::ReadBytes(dir.Path() / "secret.txt");
  EXPECT_EQ(std::string(secret.begin(), secret.end()), "SECRET BYTES");
}

// A texture reached through a link, of the image or of the images folder, is not embedded: the
// link could lead to any file of the machine. A plain image is.
TEST(GltfExport, TexturesReachedThroughLinksAreLeftOut) {
  for (const char* how : {"image", "folder", "none"}) {
    test::TempDir dir;
    dir.Write("elsewhere/m0tex.jpg", "SECRET BYTES");
    std::error_code ec;
    if (std::string(how) == "image") {
      std::filesystem::create_directories(dir.Path() / "images");
      std::filesystem::create_symlink(dir.Path() / "elsewhere" / "m0tex.jpg", dir.Path() / "images" / "m0tex.jpg", ec);
    } else if (std::string(how) == "folder") {
      std::filesystem::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / "images", ec);
    } else {
      dir.Write("images/m0tex.jpg", "PLAIN BYTES");
    }
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const GltfExport exported = ExportGlb(test::OneTexturedTriangle(u"m0tex.jpg"), dir.Path() / "images/", dir.Path() / "m.glb");
    ASSERT_TRUE(exported.written) << exported.error;
    const auto bytes = test::ReadBytes(dir.Path() / "m.glb");
    const std::string glb(bytes.begin(), bytes.end());
    EXPECT_EQ(glb.find("SECRET"), std::string::npos) << how;
    if (std::string(how) == "none") {
      EXPECT_TRUE(exported.warnings.empty());
      EXPECT_NE(glb.find("PLAIN BYTES"), std::string::npos);
    } else {
      ASSERT_EQ(exported.warnings.size(), 1u) << how;
      EXPECT_NE(exported.warnings[0].find("is reached through a link; left out"), std::string::npos) << how;
    }
  }
}

class GltfReadBack : public testing::TestWithParam<std::string> {};

TEST_P(GltfReadBack, SameTrianglesAndBoundingBox) {
  test::TempDir dir;
  const std::filesystem::path source = GetParam();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source.parent_path())) {
    const auto target = dir.Path() / std::filesystem::relative(entry.path(), source.parent_path());
    if (entry.is_directory()) std::filesystem::create_directories(target);
    if (entry.is_regular_file() && entry.path().extension() != ".talt") std::filesystem::copy_file(entry.path(), target);
  }
  ReadResult model;
  const auto glb = ConvertAndExport(dir.Path() / source.filename(), model);
  Extent expected;
  for (const auto& mesh : model.model.meshes) {
    if (mesh->vertices.empty()) continue;
    expected.triangles += static_cast<unsigned>(mesh->indexCount / 3);
    // In metres with y up: a unit of the model file is a decimetre.
    for (const Vertex& v : mesh->vertices) expected.Add({v.position.x / 10, v.position.z / 10, -v.position.y / 10});
  }
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(glb.string(), aiProcess_PreTransformVertices);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  Extent read;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    read.triangles += scene->mMeshes[m]->mNumFaces;
    for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) read.Add(scene->mMeshes[m]->mVertices[v]);
  }
  EXPECT_EQ(read.triangles, expected.triangles);
  const float tolerance = 1e-5f * std::max({expected.hi.x - expected.lo.x, expected.hi.y - expected.lo.y,
                                            expected.hi.z - expected.lo.z, 1.0f});
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(read.lo[k], expected.lo[k], tolerance) << "axis " << k;
    EXPECT_NEAR(read.hi[k], expected.hi[k], tolerance) << "axis " << k;
  }
}

// The shared models' café table stands 0.77 m high in any glTF viewer.
TEST(GltfExport, IsInMetres) {
  const std::filesystem::path table = std::filesystem::path(test::paths::kSharedModels) / "cafe_table";
  if (!std::filesystem::exists(table)) GTEST_SKIP() << "the shared SketchUp models are not here: " << table;
  test::TempDir dir;
  std::filesystem::copy(table, dir.Path() / "cafe_table", std::filesystem::copy_options::recursive);
  std::filesystem::permissions(dir.Path() / "cafe_table", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path() / "cafe_table")) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  ReadResult model;
  const auto glb = ConvertAndExport(dir.Path() / "cafe_table" / "meshes" / "cafe_table.dae", model);
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(glb.string(), aiProcess_PreTransformVertices);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  Extent read;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) read.Add(scene->mMeshes[m]->mVertices[v]);
  }
  EXPECT_NEAR(read.hi.y - read.lo.y, 0.77, 0.005);
}

INSTANTIATE_TEST_SUITE_P(ExamplesAndFixtures, GltfReadBack,
                         testing::Values(std::string(test::paths::kExamples) + "/house.json",
                                         std::string(test::paths::kExamples) + "/table.dae",
                                         std::string(test::paths::kFixtures) + "/textured_cube.json"));

}  // namespace
}  // namespace talvorin
