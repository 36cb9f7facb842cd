// Open formats through Assimp: small files written here, Debian's Assimp test models and real
// SketchUp exports, converted by the whole job and read back.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <stb_image.h>
#include <assimp/Importer.hpp>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/job/import_job.h"
#include "assimp_reference.h"
#include "modelfile/model_reader.h"
#include "sdk/extensions/texture_stand_ins.h"
#include "sdk/substitute/loading/model_loaders.h"
#include "sdk/substitute/loading/open_codes.h"
#include "scene_support.h"
#include "test_paths.h"
#include "base/text/text.h"

namespace talvorin {
namespace {

using test::BoxOf;
using test::Convert;
using test::Converted;
using test::CopyIn;
using test::Flattened;
using test::FlattenWithAssimp;
using test::ImageSize;
using test::Triangles;
using Box = test::Box;

// A model nobody here wrote: it reads back, has twice Assimp's triangles (front and back), Assimp's
// box, and every texture it names was written.
void ExpectFaithful(const std::filesystem::path& input) {
  SCOPED_TRACE(input.string());
  const Converted c = Convert(input);
  ASSERT_EQ(c.model.error, ReadError::None) << Describe(c.model.error);
  for (const auto& m : c.messages) {
    if (test::Printable(m.text).rfind("This model has more than 50 000 polygons.", 0) == 0) continue;  // only a warning
    ADD_FAILURE() << test::Printable(m.caption) << ": " << test::Printable(m.text);
  }
  EXPECT_EQ(c.status, 0);
  const Flattened reference = FlattenWithAssimp(input);
  ASSERT_GT(reference.triangles, 0u);
  EXPECT_EQ(Triangles(c.model.model), 2 * reference.triangles);
  const Box box = BoxOf(c.model.model);
  for (int k = 0; k < 3; ++k) {
    const double tolerance = 1e-4 * std::max(1.0, reference.box.hi[k] - reference.box.lo[k]);
    EXPECT_NEAR(box.lo[k], reference.box.lo[k], tolerance) << "axis " << k;
    EXPECT_NEAR(box.hi[k], reference.box.hi[k], tolerance) << "axis " << k;
  }
  for (const auto& mesh : c.model.model.meshes) {
    const std::u16string_view name = TextOf(mesh->textureName);
    if (name.empty()) continue;
    EXPECT_NE(ImageSize(c.images / NativePath(name)).first, 0) << test::Printable(name) << " was not written";
  }
}

// COLLADA in inches with z up, one quad placed twice through instance_node.
const char kCollada[] = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit meter="0.0254" name="inch"/><up_axis>Z_UP</up_axis></asset>
  <library_effects><effect id="red-fx"><profile_COMMON><technique sid="t"><lambert>
    <diffuse><color>1 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect></library_effects>
  <library_materials><material id="red" name="red"><instance_effect url="#red-fx"/></material></library_materials>
  <library_geometries><geometry id="quad"><mesh>
    <source id="pos"><float_array id="pos-a" count="12">0 0 0 10 0 0 10 10 0 0 10 0</float_array>
      <technique_common><accessor source="#pos-a" count="4" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <vertices id="vtx"><input semantic="POSITION" source="#pos"/></vertices>
    <polylist count="1" material="m"><input semantic="VERTEX" source="#vtx" offset="0"/><vcount>4</vcount><p>0 1 2 3</p></polylist>
  </mesh></geometry></library_geometries>
  <library_nodes><node id="part"><instance_geometry url="#quad"><bind_material><technique_common>
    <instance_material symbol="m" target="#red"/></technique_common></bind_material></instance_geometry></node></library_nodes>
  <library_visual_scenes><visual_scene id="s">
    <node id="a"><instance_node url="#part"/></node>
    <node id="b"><translate>100 0 5</translate><instance_node url="#part"/></node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";

TEST(AssimpLoader, ColladaInchesZUpKeepsInstancing) {
  test::TempDir dir;
  const auto file = dir.Write("part.dae", kCollada);
  const auto loaded = substitute::LoadModel(file);
  ASSERT_EQ(loaded.code, substitute::kOpened) << loaded.why;
  EXPECT_EQ(loaded.scene->definitions.size(), 1u) << "the quad placed twice is one definition";
  EXPECT_EQ(loaded.scene->instances.size(), 2u);
  EXPECT_EQ(loaded.scene->faces.size(), 1u);

  const Converted c = Convert(file);
  ASSERT_EQ(c.model.error, ReadError::None);
  ASSERT_EQ(c.model.model.meshCount, 1);
  const MeshData& mesh = *c.model.model.meshes[0];
  EXPECT_EQ(mesh.color, (Vector3{1, 0, 0}));
  EXPECT_EQ(mesh.vertexCount, 2 * 2 * 4);
  // Inches with z up already: the second copy lies 100 inches along x and 5 up, times 0.254.
  const Box box = BoxOf(c.model.model);
  EXPECT_NEAR(box.lo[0], 0, 1e-5);
  EXPECT_NEAR(box.hi[0], 110 * 0.254, 1e-4);
  EXPECT_NEAR(box.hi[1], 10 * 0.254, 1e-5);
  EXPECT_NEAR(box.lo[2], 0, 1e-5);
  EXPECT_NEAR(box.hi[2], 5 * 0.254, 1e-5);
}

// glTF: metres, y up. One triangle mesh placed by two nodes, the second mirrored in x and moved.
std::string Gltf() {
  // Positions (0,0,0) (1,0,0) (0,1,0) and uvs (0,0) (1,0) (0,1), little-endian floats.
  const float data[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
  std::string bytes(reinterpret_cast<const char*>(data), sizeof data);
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
    b64 += digits[n >> 18 & 63];
    b64 += digits[n >> 12 & 63];
    b64 += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    b64 += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
    "nodes": [{"mesh": 0}, {"mesh": 0, "translation": [3, 0, 0], "scale": [-1, 1, 1]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "material": 0}]}],
    "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
    "textures": [{"source": 0}], "images": [{"uri": "checker.png"}],
    "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,)" +
         b64 + R"("}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 24}],
    "accessors": [
      {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
      {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"}]})";
}

TEST(AssimpLoader, GltfSharedMeshMirroredAndTextured) {
  test::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / "checker.png", dir.Path() / "checker.png");
  const auto file = dir.Write("pair.gltf", Gltf());
  const auto loaded = substitute::LoadModel(file);
  ASSERT_EQ(loaded.code, substitute::kOpened) << loaded.why;
  EXPECT_EQ(loaded.scene->definitions.size(), 1u);
  EXPECT_EQ(loaded.scene->instances.size(), 2u);

  const Converted c = Convert(file);
  ASSERT_EQ(c.model.error, ReadError::None);
  EXPECT_TRUE(c.messages.empty());
  ASSERT_EQ(c.model.model.meshCount, 1);
  const MeshData& mesh = *c.model.model.meshes[0];
  EXPECT_EQ(TextOf(mesh.textureName), u"pair0tex.jpg");
  EXPECT_EQ(ImageSize(c.images / "pair0tex.jpg"), std::make_pair(8, 4));
  ASSERT_EQ(mesh.vertexCount, 2 * 2 * 3);
  // One metre is 39.37 inches, 10 output units; glTF's y is our z.
  const double m = 10.0;
  const Vertex* first = &mesh.vertices[0];  // the first placement's front side
  const Vertex* mirrored = &mesh.vertices[6];
  EXPECT_NEAR(first[1].position.x, 1 * m, 1e-4);
  EXPECT_NEAR(first[2].position.z, 1 * m, 1e-4);
  EXPECT_NEAR(first[2].position.y, 0, 1e-4);
  EXPECT_NEAR(mirrored[1].position.x, (3 - 1) * m, 1e-4) << "x mirrored about the second node's origin";
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(mirrored[k].uv.x, first[k].uv.x) << "the mirrored copy keeps the image's placement";
    EXPECT_EQ(mirrored[k].uv.y, first[k].uv.y);
  }
  // glTF's v runs down the image; the program's uv runs up, negated: v = 1 - t.
  EXPECT_EQ(first[2].uv.y, 0.0f);
  EXPECT_EQ(first[0].uv.y, -1.0f);
}

// A texture name cut to 8.3, as 3DS files store them, whose image the author converted later: the
// one image with its stem is taken, and the SDK says which.
TEST(AssimpLoader, TextureFoundByItsStemIsTakenAndSaid) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "model");
  std::filesystem::create_directories(dir.Path() / "model" / "textures");
  std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / "checker.png",
                             dir.Path() / "model" / "textures" / "crate-base.png");
  dir.Write("model/crate.mtl", "newmtl crate\nKd 1 1 1\nmap_Kd crate-base.b\n");
  const auto file = dir.Write("model/crate.obj", "mtllib crate.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                                                 "usemtl crate\nf 1/1 2/1 3/1\n");
  const Converted c = Convert(file);
  EXPECT_EQ(c.status, 0);
  EXPECT_TRUE(c.messages.empty());
  ASSERT_EQ(c.model.model.meshCount, 1);
  EXPECT_EQ(TextOf(c.model.model.meshes[0]->textureName), u"crate0tex.jpg");
  EXPECT_EQ(ImageSize(c.images / "crate0tex.jpg"), std::make_pair(8, 4));

  SUModelRef model = SU_INVALID;
  ASSERT_EQ(SUModelCreateFromFile(&model, Utf8FromPath(file).c_str()), SU_ERROR_NONE);
  const std::vector<std::string> standIns = TextureStandIns(model);
  ASSERT_EQ(standIns.size(), 1u);
  EXPECT_EQ(standIns[0], "crate-base.b taken as " + Utf8FromPath(dir.Path() / "model" / "textures" / "crate-base.png"));
  SUModelRelease(&model);
}

TEST(AssimpLoader, ObjPolygonsAndAMissingTexture) {
  test::TempDir dir;
  dir.Write("shapes.mtl", "newmtl wood\nKd 0.2 0.4 1.0\nmap_Kd textures/missing.png\n");
  const auto file = dir.Write("shapes.obj", R"(mtllib shapes.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 3 0 0
v 4 0 0
v 4.5 1 0
v 3.5 2 0
v 2.5 1 0
vt 0 0
l 1 5
usemtl wood
f 1/1 2/1 3/1 4/1
f 5/1 6/1 7/1 8/1 9/1
)");
  const Converted c = Convert(file);
  ASSERT_EQ(c.model.error, ReadError::None);
  EXPECT_EQ(c.status, 1);
  ASSERT_EQ(c.messages.size(), 1u);
  EXPECT_EQ(test::Printable(c.messages[0].text).rfind("Some textures could not be written to: ", 0), 0u);
  ASSERT_EQ(c.model.model.meshCount, 1);
  EXPECT_EQ(TextOf(c.model.model.meshes[0]->textureName), u"") << "its image was not written: untextured";
  EXPECT_EQ(Triangles(c.model.model), 2u * (2 + 3)) << "the line is dropped; quad and pentagon on both sides";
}

// The file's vertex normals reach the model file (smooth shading), of unit length and turned as the
// positions are (y up becomes z up); one given as zero has no direction and gets the face's.
TEST(AssimpLoader, VertexNormalsOfTheFileAreKept) {
  test::TempDir dir;
  const auto file = dir.Write("smooth.obj", R"(v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vn 0 0 2
vn 0.6 0 0.8
vn 0 0 0
vn 0 0.6 0.8
f 1//1 2//2 3//3 4//4
)");
  const Converted c = Convert(file);
  ASSERT_EQ(c.model.error, ReadError::None);
  EXPECT_EQ(c.status, 0);
  ASSERT_EQ(c.model.model.meshCount, 1);
  // By the corner's place in the file (x, y), ten output units to a metre.
  const std::map<std::pair<int, int>, Vector3> expected = {
      {{0, 0}, {0, -1, 0}}, {{1, 0}, {0.6f, -0.8f, 0}}, {{1, 1}, {0, -1, 0}}, {{0, 1}, {0, -0.8f, 0.6f}}};
  const MeshData& mesh = *c.model.model.meshes[0];
  ASSERT_EQ(mesh.vertexCount, 2 * 4);
  for (const Vertex& v : mesh.vertices) {
    const auto corner = std::make_pair(static_cast<int>(std::lround(v.position.x / 10)),
                                       static_cast<int>(std::lround(v.position.z / 10)));
    ASSERT_TRUE(expected.count(corner)) << v.position.x << ", " << v.position.z;
    const Vector3& n = expected.at(corner);
    EXPECT_NEAR(v.normal.x, n.x, 1e-6) << corner.first << ", " << corner.second;
    EXPECT_NEAR(v.normal.y, n.y, 1e-6) << corner.first << ", " << corner.second;
    EXPECT_NEAR(v.normal.z, n.z, 1e-6) << corner.first << ", " << corner.second;
  }
}

// Images whose media type has no '/' crash Assimp 5.2's glTF readers; they are refused first, and
// only they: a '/' written as an escape, or such a type outside the images, still opens.
struct ImageTypeCase {
  const char* name;
  const char* images;     // the document's "images" member, and what follows it
  bool binary;            // the document as the JSON chunk of a .glb
  const char* refused;    // the type the refusal names; null: the file opens
};

class GltfImageTypes : public testing::TestWithParam<ImageTypeCase> {};

TEST_P(GltfImageTypes, WithoutASlashAreRefused) {
  const ImageTypeCase& c = GetParam();
  std::string json = Gltf();
  const std::string images = R"("images": [{"uri": "checker.png"}])";
  json.replace(json.find(images), images.size(), c.images);
  std::string content = json;
  if (c.binary) {
    while (json.size() % 4 != 0) json += ' ';
    const auto u32 = [](std::size_t v) {
      std::string b(4, '\0');
      for (int k = 0; k < 4; ++k) b[k] = static_cast<char>(v >> (8 * k));
      return b;
    };
    content = "glTF" + u32(2) + u32(20 + json.size()) + u32(json.size()) + "JSON" + json;
  }
  test::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / "checker.png", dir.Path() / "checker.png");
  const auto loaded = substitute::LoadModel(dir.Write(c.binary ? "m.glb" : "m.gltf", content));
  if (c.refused == nullptr) {
    EXPECT_EQ(loaded.code, substitute::kOpened) << loaded.why;
    return;
  }
  EXPECT_EQ(loaded.code, substitute::kNotAModel);
  EXPECT_EQ(loaded.why, std::string("an embedded image's media type \"") + c.refused +
                            "\" is not of the form type/subtype");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GltfImageTypes,
    testing::Values(
        ImageTypeCase{"MimeType", R"("images": [{"bufferView": 1, "mimeType": "image.png"}])", false, "image.png"},
        ImageTypeCase{"MimeTypeInBinary", R"("images": [{"bufferView": 1, "mimeType": "png"}])", true, "png"},
        ImageTypeCase{"DataUri", R"("images": [{"uri": "data:png;base64,AAAA"}])", false, "png"},
        ImageTypeCase{"SecondImage", R"("images": [{"uri": "checker.png"}, {"uri": "data:x,AA"}])", false, "x"},
        ImageTypeCase{"EscapedSlash", R"("images": [{"bufferView": 1, "mimeType": "image\/png"}])", false, nullptr},
        ImageTypeCase{"DataUriWithoutType", R"("images": [{"uri": "data:;base64,AAAA"}])", false, nullptr},
        ImageTypeCase{"OutsideTheImages", R"("images": [{"uri": "checker.png"}], "extras": {"mimeType": "x"})",
                      false, nullptr}),
    [](const testing::TestParamInfo<ImageTypeCase>& info) { return std::string(info.param.name); });

struct FailingFile {
  const char* name;
  const char* fileName;
  std::string content;
  SUResult code;
  const char* why = "";  // a part of the reason, where it matters
};

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// ASCII text as UTF-16 (little-endian) behind its byte order mark.
std::string Utf16Le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) out += {c, '\0'};
  return out;
}

// A texture whose image names no file: its <init_from> is commented out.
const char kColladaImageWithoutFile[] = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_images><image id="wood-image"><!-- <init_from>wood.png</init_from> --></image></library_images>
  <library_effects><effect id="fx"><profile_COMMON>
    <newparam sid="surf"><surface type="2D"><init_from>wood-image</init_from></surface></newparam>
    <newparam sid="samp"><sampler2D><source>surf</source></sampler2D></newparam>
    <technique sid="t"><lambert><diffuse><texture texture="samp" texcoord="uv"/></diffuse></lambert></technique>
  </profile_COMMON></effect></library_effects>
  <library_materials><material id="wood"><instance_effect url="#fx"/></material></library_materials>
  <library_geometries><geometry id="tri"><mesh>
    <source id="pos"><float_array id="pos-a" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#pos-a" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <vertices id="vtx"><input semantic="POSITION" source="#pos"/></vertices>
    <triangles count="1" material="m"><input semantic="VERTEX" source="#vtx" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#tri"><bind_material><technique_common>
    <instance_material symbol="m" target="#wood"/></technique_common></bind_material></instance_geometry></node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";

// A text FBX file of one triangle at `corners` (centimetres, in the file's axes), declaring the
// axis system: which file axis is up, front and right ("coord"), with their signs.
std::string MinimalFbx(int up, int upSign, int front, int frontSign, int coord, int coordSign,
                       const std::array<double, 9>& corners) {
  std::string vertices;
  for (double v : corners) vertices += (vertices.empty() ? "" : ",") + std::to_string(v);
  const auto property = [](const char* name, int value) {
    return std::string("\t\tP: \"") + name + "\", \"int\", \"Integer\", \"\"," + std::to_string(value) + "\n";
  };
  return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
         "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n" +
         property("UpAxis", up) + property("UpAxisSign", upSign) + property("FrontAxis", front) +
         property("FrontAxisSign", frontSign) + property("CoordAxis", coord) + property("CoordAxisSign", coordSign) +
         "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\n"
         "Objects:  {\n\tGeometry: 100, \"Geometry::tri\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: " + vertices +
         "\n\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
         "\tModel: 200, \"Model::tri\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\n"
         "Connections:  {\n\tC: \"OO\",100,200\n\tC: \"OO\",200,0\n}\n";
}

// The same scene exported with every axis system an FBX file can declare (each axis up, front or
// right, each with either sign: 48, the 24 right-handed ones among them) stands as it stood in its
// author's program: right is x, the front faces -y, up is z. The triangle's corners, in the
// author's right, up and front, are (0, 0, 0), (10, 0, 0) and (0, 20, 30) cm.
TEST(AssimpLoader, FbxAxisSystemsAllGiveTheAuthorsPlacement) {
  const double author[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 20, 30}};  // right, up, front
  // Our x, y, z in decimetres, each the single-precision value a record holds.
  using Corner = std::array<float, 3>;
  const std::set<Corner> expected = {{0, 0, 0}, {1, 0, 0}, {0, -3, 2}};
  int systems = 0;
  for (const std::array<int, 3>& axes : std::vector<std::array<int, 3>>{
           {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}) {
    const int up = axes[0], front = axes[1], coord = axes[2];
    for (int signs = 0; signs < 8; ++signs) {
      const int upSign = signs & 1 ? -1 : 1, frontSign = signs & 2 ? -1 : 1, coordSign = signs & 4 ? -1 : 1;
      std::array<double, 9> corners{};
      for (int k = 0; k < 3; ++k) {
        corners[3 * k + coord] = coordSign * author[k][0];
        corners[3 * k + up] = upSign * author[k][1];
        corners[3 * k + front] = frontSign * author[k][2];
      }
      const std::string label = "up " + std::to_string(upSign * (up + 1)) + ", front " +
                                std::to_string(frontSign * (front + 1)) + ", coord " + std::to_string(coordSign * (coord + 1));
      test::TempDir dir;
      const Converted c = Convert(dir.Write("axes.fbx", MinimalFbx(up, upSign, front, frontSign, coord, coordSign, corners)));
      ASSERT_EQ(c.status, 0) << label;
      ASSERT_EQ(c.model.model.meshCount, 1) << label;
      const MeshData& mesh = *c.model.model.meshes[0];
      ASSERT_EQ(mesh.vertexCount, 6) << label << ": the triangle's two sides";
      std::set<Corner> placed;
      for (std::int32_t v = 0; v < mesh.vertexCount; ++v) {
        const Vector3& p = mesh.vertices[static_cast<std::size_t>(v)].position;
        placed.insert({p.x + 0.0f, p.y + 0.0f, p.z + 0.0f});  // + 0: a negative zero is a zero
      }
      EXPECT_EQ(placed, expected) << label;
      ++systems;
    }
  }
  EXPECT_EQ(systems, 48);
}

// What the text readers take before their first word, the first-bytes checks take too: white space
// and comment lines, however many.
TEST(AssimpLoader, LeadingSpaceAndCommentsAreTakenAsTheReadersTakeThem) {
  const std::string off = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const std::string fbx = MinimalFbx(1, 1, 2, 1, 0, 1, {0, 0, 0, 10, 0, 0, 0, 20, 30});
  std::string longComment;
  for (int i = 0; i < 40; ++i) longComment += "; a comment line that an exporter wrote, number " + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {{"spaces.off", "  \n\t OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
               // The counts right after the keyword, and no header at all, as the OFF reader takes them.
               {"counts-after-keyword.off", "\t" + std::string(71, ' ') + "OFF3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
               {"no-header.off", "3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
               {"colours.off", "COFF\n3 1 0\n0 0 0 1 0 0 1\n1 0 0 1 0 0 1\n0 1 0 1 0 0 1\n3 0 1 2\n"},
               {"comments.off", "# made by hand\n\n  # and again\n" + off},
               {"long-comment.fbx", longComment + fbx},
               {"spaces.fbx", "\n\n   \n" + fbx}};
  for (const auto& c : cases) {
    test::TempDir dir;
    const auto loaded = substitute::LoadModel(dir.Write(c.name, c.content));
    EXPECT_EQ(loaded.code, substitute::kOpened) << c.name << ": " << loaded.why;
  }
}

class AssimpLoaderRejects : public testing::TestWithParam<FailingFile> {};

TEST_P(AssimpLoaderRejects, WithCodeAndReason) {
  test::TempDir dir;
  const auto file = dir.Write(GetParam().fileName, GetParam().content);
  const auto loaded = substitute::LoadModel(file);
  EXPECT_EQ(loaded.code, GetParam().code);
  EXPECT_EQ(loaded.scene, nullptr);
  EXPECT_FALSE(loaded.why.empty());
  EXPECT_NE(loaded.why.find(GetParam().why), std::string::npos) << loaded.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssimpLoaderRejects,
    testing::Values(FailingFile{"MalformedCollada", "bad.dae", "<COLLADA><library_geometries>", substitute::kNotAModel},
                    FailingFile{"TruncatedGlb", "bad.glb", "glTF\x02", substitute::kNotAModel},
                    FailingFile{"GltfWithoutScene", "empty.gltf", R"({"asset": {"version": "2.0"}})",
                                substitute::kNotAModel},
                    FailingFile{"EmptyObj", "empty.obj", "", substitute::kNotAModel},
                    FailingFile{"UnknownExtension", "model.xyz123", "data", substitute::kUnsupportedExtension},
                    // Formats that Assimp reads but we do not: refused by name, and by content
                    // under a read format's name.
                    FailingFile{"AseFile", "model.ase", "*3DSMAX_ASCIIEXPORT 200\n", substitute::kUnsupportedExtension},
                    FailingFile{"SmdNamedPly", "model.ply", "version 1\nnodes\n0 \"root\" -1\nend\n",
                                substitute::kUnsupportedExtension, "its content is not in the PLY format"},
                    FailingFile{"BinaryNamedObj", "model.obj", std::string("MD5\0\0\0\1", 8),
                                substitute::kUnsupportedExtension, "its content is not in the OBJ format"},
                    FailingFile{"TextNamed3ds", "model.3ds", "v 0 0 0\n", substitute::kUnsupportedExtension},
                    FailingFile{"EmptyFbx", "model.fbx", "", substitute::kNotAModel, "the file is empty"},
                    // A PLY header that never ends, which Assimp's reader once searched forever.
                    FailingFile{"PlyWithoutEndHeader", "model.ply",
                                "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", substitute::kNotAModel},
                    // Text that Assimp's readers run past the end of or follow a null pointer in.
                    FailingFile{"OddLengthUtf16", "model.obj", "\xFE\xFFv 0 0 0 \n", substitute::kNotAModel,
                                "its UTF-16 text ends in half a character"},
                    FailingFile{"ColladaArrayWithoutCount", "model.dae",
                                "<COLLADA><library_geometries><geometry><mesh><source><float_array id=\"a\">0 0 0"
                                "</float_array></source></mesh></geometry></library_geometries></COLLADA>",
                                substitute::kNotAModel, "(\"count\")"},
                    FailingFile{"ColladaArrayCountOfZero", "model.dae",
                                "<COLLADA><library_geometries><geometry><mesh><source><float_array id=\"a\" count=\"0\">"
                                "</float_array></source></mesh></geometry></library_geometries></COLLADA>",
                                substitute::kNotAModel, "its \"count\" is not a number above 0"},
                    FailingFile{"ColladaArrayCountNotANumber", "model.dae",
                                "<COLLADA><library_geometries><geometry><mesh><source><float_array id=\"a\" count=\"-3\">"
                                "0 0 0</float_array></source></mesh></geometry></library_geometries></COLLADA>",
                                substitute::kNotAModel, "its \"count\" is not a number above 0"},
                    // Nesting too deep for the readers' recursion, wherever it starts.
                    FailingFile{"ColladaDeepBehindSpaces", "deep.dae",
                                std::string(300, ' ') + "<COLLADA>" + Repeat("<node>", 60000), substitute::kNotAModel,
                                "nest more than 50000 levels deep"},
                    FailingFile{"AsciiFbxDeep", "deep.fbx", "; FBX 7.4.0 project file\n" + Repeat("A: {", 60000),
                                substitute::kNotAModel, "nest more than 50000 levels deep"},
                    FailingFile{"GltfDeep", "deep.gltf", R"({"asset": {"version": "2.0"}, "x": )" + Repeat("[", 1001),
                                substitute::kNotAModel, "its JSON nests more than 1000 levels deep"},
                    // Data that Assimp's glTF reader copies in time doubling with each level.
                    FailingFile{"GltfDeepExtras", "deep.gltf",
                                R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                                    "nodes": [{"extras": {"deep": )" + Repeat("[", 16) + Repeat("]", 16) + "}}]}",
                                substitute::kNotAModel, "its \"extras\" or \"extensions\" data nest more than 16 levels deep"},
                    // Where the reader's reason is vague, the reason says what the file shows.
                    FailingFile{"Utf16Collada", "model.dae", Utf16Le("<?xml version=\"1.0\"?><COLLADA></COLLADA>"),
                                substitute::kNotAModel, "the file is UTF-16 text, which is not read: save it as UTF-8"},
                    FailingFile{"Utf16ColladaDeep", "deep.dae", Utf16Le("<COLLADA>" + Repeat("<node>", 60000)),
                                substitute::kNotAModel, "the file is UTF-16 text, which is not read: save it as UTF-8"},
                    FailingFile{"PointCloudObj", "points.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\n", substitute::kNotAModel,
                                "a mesh of the file has points or lines but no faces, and only faces are converted"},
                    FailingFile{"ObjFaceOfOneCorner", "short.obj",
                                "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1\n",
                                substitute::kNotAModel,
                                "line 5 is a face (\"f\") of fewer than three corners, which the OBJ reader cannot "
                                "take: points are written with \"p\" and lines with \"l\" (the reader says: "
                                "Validation failed: aiMesh::mFaces["},
                    FailingFile{"ObjFaceOfTwoCorners", "short.obj", "v 0 0 0\nv 1 0 0\nf 1/2 2/2\n",
                                substitute::kNotAModel, "line 3 is a face (\"f\") of fewer than three corners"},
                    // A material library's name that ends in "://" crashes Assimp's OBJ reader.
                    FailingFile{"ObjLibraryEndingInScheme", "web.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nmtllib x://\r\nf 1 2 3\n",
                                substitute::kNotAModel,
                                "line 4 names a material library (\"mtllib\") that ends in \"://\", on which the OBJ "
                                "reader stops"},
                    // Three corners, but texture coordinates or normals that the file does not
                    // have: the reader drops the corners and refuses what is left as if it were short.
                    FailingFile{"ObjFaceNamingMissingTextureCoordinates", "t.obj",
                                "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1/1/1 3/3/3 2/2/2\n",
                                substitute::kNotAModel,
                                "line 7 is a face (\"f\") that names texture coordinates (\"vt\") the file does not "
                                "have, which the OBJ reader cannot take"},
                    FailingFile{"Gltf1Binary", "model.glb", std::string("glTF\x01\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0", 20),
                                substitute::kNotAModel, "a glTF 1.0 binary file is not read"},
                    FailingFile{"ColladaImageWithoutFile", "model.dae", kColladaImageWithoutFile, substitute::kNotAModel,
                                "the image \"wood-image\" names no file and holds no data: its <init_from> is missing or "
                                "commented out"}),
    [](const testing::TestParamInfo<FailingFile>& info) { return std::string(info.param.name); });

// A glTF triangle whose positions are in the buffer file `uri`.
std::string GltfWithBuffer(const std::string& uri) {
  return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]}],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "buffers": [{"uri": ")" + uri + R"(", "byteLength": 36}]})";
}

// Files a model names are read only from inside its folder, and only when they are regular files:
// a buffer elsewhere is not found, and a FIFO named as a material library does not block.
TEST(AssimpLoader, ReadsOnlyRegularFilesInsideTheModelsFolder) {
  test::TempDir dir;
  const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::string bytes(reinterpret_cast<const char*>(triangle), sizeof triangle);
  std::filesystem::create_directories(dir.Path() / "model" / "buffers");
  dir.Write("model/buffers/tri.bin", bytes);
  const auto outside = dir.Write("outside.bin", bytes);
  for (const auto& [uri, opens] : {std::pair<std::string, bool>{"buffers/tri.bin", true},
                                   {"buffers/../buffers/tri.bin", true},
                                   {"../outside.bin", false},
                                   {Utf8FromPath(outside), false}}) {
    const auto loaded = substitute::LoadModel(dir.Write("model/m.gltf", GltfWithBuffer(uri)));
    EXPECT_EQ(loaded.code == substitute::kOpened, opens) << uri << ": " << loaded.why;
  }
#ifndef _WIN32
  // A link in the folder that leads out of it, to a private file elsewhere: not read, and named.
  // One that stays inside the folder is read.
  std::filesystem::create_symlink(outside, dir.Path() / "model" / "buffers" / "leak.bin");
  std::filesystem::create_symlink("tri.bin", dir.Path() / "model" / "buffers" / "same.bin");
  std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "model" / "up");
  for (const auto& [uri, opens] : {std::pair<std::string, bool>{"buffers/leak.bin", false},
                                   {"up/outside.bin", false},
                                   {"buffers/same.bin", true}}) {
    const auto linked = substitute::LoadModel(dir.Write("model/m.gltf", GltfWithBuffer(uri)));
    EXPECT_EQ(linked.code == substitute::kOpened, opens) << uri << ": " << linked.why;
    if (!opens) {
      EXPECT_EQ(linked.why, "it names \"" + uri + "\", a link that leads out of the model's folder: files a model "
                            "names are read only from inside its folder");
    }
  }
  ASSERT_EQ(mkfifo((dir.Path() / "model" / "fifo.mtl").c_str(), 0600), 0);
  const auto loaded = substitute::LoadModel(
      dir.Write("model/m.obj", "mtllib fifo.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n"));
  EXPECT_EQ(loaded.code, substitute::kOpened) << loaded.why;
#endif
}

const std::filesystem::path kAssimpModels = "/usr/share/assimp/models";

TEST(AssimpTestModels, ConvertFaithfully) {
  const std::vector<std::filesystem::path> singles = {
      kAssimpModels / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",  // meshes placed many times
      kAssimpModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",          // an embedded image
      // Flagged incomplete by Assimp for their cameras and lights, whole in their geometry.
      kAssimpModels / "Collada/cameras.dae",
      kAssimpModels / "Collada/lights.dae",
  };
  if (!std::filesystem::exists(singles[0])) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  for (const auto& model : singles) {
    test::TempDir dir;
    ExpectFaithful(CopyIn(dir, model));
  }
  // An OBJ whose .mtl names its images with Windows paths (".\SpiderTex.jpg").
  test::TempDir dir;
  for (const char* name : {"spider.obj", "spider.mtl", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg",
                           "wal67ar_small.jpg", "wal69ar_small.jpg"}) {
    CopyIn(dir, kAssimpModels / "OBJ" / name);
  }
  ExpectFaithful(dir.Path() / "spider.obj");
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "images" / "spider0tex.jpg"));
}

// FBX gives its unit (centimetres, for this spider) as a float in Assimp's metadata: the FBX spider
// comes out the size of the same spider as OBJ (in metres), not a hundred times larger.
TEST(AssimpTestModels, FbxUnitsAreApplied) {
  if (!std::filesystem::exists(kAssimpModels / "FBX" / "spider.fbx")) {
    GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  }
  test::TempDir fbx;
  test::TempDir obj;
  const Converted fromFbx = Convert(CopyIn(fbx, kAssimpModels / "FBX" / "spider.fbx"));
  const Converted fromObj = Convert(CopyIn(obj, kAssimpModels / "OBJ" / "spider.obj"));
  ASSERT_EQ(fromFbx.model.error, ReadError::None);
  ASSERT_EQ(fromObj.model.error, ReadError::None);
  const Box a = BoxOf(fromFbx.model.model);
  const Box b = BoxOf(fromObj.model.model);
  const double width = b.hi[0] - b.lo[0];
  ASSERT_GT(width, 0.0);
  EXPECT_NEAR(a.hi[0] - a.lo[0], width, 0.01 * width);
}

// The duck's file gives smooth vertex normals: nearly all corners of its triangles lean away from the
// triangle's own plane (a model of face normals has none that do).
TEST(AssimpTestModels, DuckKeepsItsSmoothNormals) {
  if (!std::filesystem::exists(kAssimpModels / "Collada" / "duck.dae")) {
    GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  }
  test::TempDir dir;
  const Converted c = Convert(CopyIn(dir, kAssimpModels / "Collada" / "duck.dae"));
  ASSERT_EQ(c.model.error, ReadError::None);
  std::size_t corners = 0, leaning = 0;
  for (const auto& mesh : c.model.model.meshes) {
    for (std::size_t k = 0; k + 2 < mesh->indices.size(); k += 3) {
      const Vertex* v[3] = {&mesh->vertices[static_cast<std::size_t>(mesh->indices[k])],
                            &mesh->vertices[static_cast<std::size_t>(mesh->indices[k + 1])],
                            &mesh->vertices[static_cast<std::size_t>(mesh->indices[k + 2])]};
      const double ux = v[1]->position.x - v[0]->position.x, uy = v[1]->position.y - v[0]->position.y,
                   uz = v[1]->position.z - v[0]->position.z, wx = v[2]->position.x - v[0]->position.x,
                   wy = v[2]->position.y - v[0]->position.y, wz = v[2]->position.z - v[0]->position.z;
      const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (!(length > 0)) continue;
      for (const Vertex* corner : v) {
        ++corners;
        const double cosine = std::fabs(corner->normal.x * nx + corner->normal.y * ny + corner->normal.z * nz) / length;
        if (cosine < std::cos(2.0 * std::numbers::pi / 180)) ++leaning;
      }
    }
  }
  ASSERT_GT(corners, 0u);
  EXPECT_GT(leaning, 3 * corners / 4) << leaning << " of " << corners << " corners lean more than 2 degrees";
}

TEST(SketchUpExports, ConvertFaithfully) {
  const std::filesystem::path shared = test::paths::kSharedModels;
  if (!std::filesystem::exists(shared)) GTEST_SKIP() << "the shared SketchUp models are not here: " << shared;
  const std::vector<std::pair<std::string, std::string>> models = {
      {"cafe_table", "meshes/cafe_table.dae"},
      {"cessna", "meshes/body.dae"},
      {"cessna", "meshes/cessna_rear_right_wheel.dae"},
      {"drc_2x4", "meshes/2x4x48.dae"},
      {"door_handle", "meshes/handle.dae"},
      {"powerplant", "meshes/powerplant.dae"},
  };
  for (const auto& [folder, model] : models) {
    if (!std::filesystem::exists(shared / folder / model)) {
      ADD_FAILURE() << "missing from the shared models: " << folder << "/" << model;
      continue;
    }
    test::TempDir dir;
    ExpectFaithful(CopyIn(dir, shared / folder) / model);
  }
}

}  // namespace
}  // namespace talvorin
