// glTF read with cgltf: byte for byte the model files and textures that Assimp's own reader gives,
// on small files made here for each part the quick reader takes and on Debian's Assimp test
// models; and the files it must leave to Assimp are left to it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/text/text.h"
#include "sdk/substitute/loading/assimp/assimp_loader.h"
#include "sdk/substitute/loading/assimp/gltf_document_facts.h"
#include "sdk/substitute/loading/assimp/gltf_with_cgltf.h"
#include "sdk/substitute/loading/open_codes.h"
#include "test_paths.h"
#include "test_support.h"
#include "walk/convert.h"

namespace talvorin {
namespace {

// Overrides nothing: Convert wants an observer, and these tests compare what it writes and reports
// instead.
class Quiet final : public ConversionObserver {};

// Binary mode keeps line-ending bytes as they are. A file that cannot be opened gives an empty
// string, not an error, so a missing output shows up as a difference in the comparison.
std::string BytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What converting `model` read by `reader` writes into `into`: the model file's bytes and every
// texture's, or the refusal.
std::string Conversion(const std::filesystem::path& model, substitute::GltfReader reader,
                       const std::filesystem::path& into) {
  const substitute::LoadResult loaded = substitute::LoadWithAssimp(model, reader);
  // A refusal becomes text holding its code and reason, so two refused readings compare equal only
  // when both agree. Nothing has been written at this point, and the folder is not yet made.
  if (loaded.code != substitute::kOpened || loaded.scene == nullptr) {
    return "refused " + std::to_string(loaded.code) + ": " + loaded.why;
  }
  std::filesystem::create_directories(into);
  const std::u16string input = Utf16FromUtf8(Utf8FromPath(model));
  // Moves the output from beside the model into the caller's folder. The two readers' conversions
  // of one model thus stay apart, and an installed model's own folder need not be writable.
  const InputPaths paths = IntoFolder(DeriveInputPaths(input, kNativePathStyle), input,
                                      Utf16FromUtf8(Utf8FromPath(into)) + u"/", kNativePathStyle);
  Quiet quiet;
  // The reference holds a bare pointer to the scene that `loaded` owns, so `loaded` has to live
  // until the conversion is done.
  const ConversionReport report = Convert(SUModelRef{loaded.scene.get()}, paths, quiet);
  std::string written = std::to_string(report.faceCount) + " faces\n" + BytesOf(NativePath(paths.outputPath));
  for (const std::u16string& texture : report.texturesWritten) {
    // The name goes in as well as the bytes, so a renamed or reordered texture counts as a
    // difference. It is recorded without the images folder, which differs between the two runs
    // being compared.
    written += "\n" + Utf8FromUtf16(texture) + "\n" + BytesOf(NativePath(paths.imagesFolder + texture));
  }
  // Failures are part of the result too: a texture that one reader loses and the other writes must
  // not pass as the same conversion.
  for (const TextureFailure& failure : report.textureFailures) {
    written += "\nfailed " + failure.material + " " + failure.file + " " + failure.reason;
  }
  return written;
}

// Both readers' conversions of `model`, which must be the same bytes.
void ExpectSameAsAssimp(const std::filesystem::path& model) {
  SCOPED_TRACE(Utf8FromPath(model));
  test::TempDir out;
  // Both conversions share one temporary folder but write to subfolders of their own, so neither
  // can overwrite or pick up the other's files.
  const std::string quick = Conversion(model, substitute::GltfReader::CgltfWhereAlike, out.Path() / "quick");
  const std::string assimp = Conversion(model, substitute::GltfReader::AssimpOnly, out.Path() / "assimp");
  EXPECT_EQ(quick.size(), assimp.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files; the message
  // shows 200 bytes at most. Equal refusals pass here as well, so this check alone does not prove
  // that a model was converted.
  EXPECT_TRUE(quick == assimp) << "the model files differ; Assimp's starts " << assimp.substr(0, 200);
}

// Whether the program's reading takes the file with cgltf.
bool TakenByCgltf(const std::filesystem::path& model) {
  const std::string bytes = BytesOf(model);
  const substitute::GltfDocumentFacts facts = substitute::ReadGltfDocumentFacts(bytes);
  // The order matters: the document's facts are looked at first, and cgltf reads the file only
  // when the JSON is strict and well typed. A null scene means the file is left to Assimp.
  return facts.strictJson && facts.wellTyped &&
         substitute::ReadGltfWithCgltf(std::filesystem::absolute(model), bytes) != nullptr;
}

// The binary buffer of the made files: a quad's four corners, their normals and texture
// coordinates, then 16-bit indices: the quad's two triangles and two left over, and a triangle
// naming a corner that is not there.
std::string QuadBuffer() {
  // Three float blocks of 48, 48 and 32 bytes make 128, and twelve 16-bit indices add 24, for 152
  // in all. QuadGltf repeats these sizes and offsets, so the two must change together. Values are
  // copied as they lie in memory, which matches glTF's little-endian buffers on a little-endian
  // machine.
  std::string bytes;
  const auto floats = [&](std::initializer_list<float> values) {
    for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  floats({0, 0, 0, 1, 0, 0, 1, 2, 0.5f, 0, 2, -0.25f});   // positions: 48 bytes
  floats({0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1, 0.6f, 0, 0.8f});  // normals: 48
  floats({0, 0, 1, 0, 1, 0.75f, 0.125f, 1});             // texture coordinates: 32
  // The first eight indices are one accessor: triangles 0 1 2 and 0 2 3, with 0 1 left over. The
  // next three start at byte 16 and name corner 9 of a quad that has corners 0 to 3. The last 0
  // belongs to no accessor.
  for (std::uint16_t i : {0, 1, 2, 0, 2, 3, 0, 1, 0, 1, 9, 0}) {
    bytes.append(reinterpret_cast<const char*>(&i), sizeof i);  // indices: 24
  }
  return bytes;
}

// A glTF document over that buffer, with the given nodes, meshes, materials and extra members.
std::string QuadGltf(const std::string& scene, const std::string& nodes, const std::string& meshes,
                     const std::string& materials, const std::string& more = "") {
  // The arguments are pasted in as raw JSON, so `more` must begin with its own comma. Accessors 0
  // to 3 are positions, normals, texture coordinates and the eight indices. Accessor 4 reads the
  // normals again but counts three for four corners, and accessor 5 is the triangle with index 9;
  // the cases use these two to make broken meshes.
  return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": )" + scene + R"(}],
  "nodes": )" + nodes + R"(, "meshes": )" + meshes + R"(, "materials": )" + materials + R"(,
  "textures": [{"source": 0}], "images": [{"uri": "checker.png"}],
  "buffers": [{"uri": "quad.bin", "byteLength": 152}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 128},
                  {"buffer": 0, "byteOffset": 128, "byteLength": 24}],
  "accessors": [
    {"bufferView": 0, "byteOffset": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 0, "byteOffset": 48, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 0, "byteOffset": 96, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 1, "byteOffset": 0, "componentType": 5123, "count": 8, "type": "SCALAR"},
    {"bufferView": 0, "byteOffset": 48, "componentType": 5126, "count": 3, "type": "VEC3"},
    {"bufferView": 1, "byteOffset": 16, "componentType": 5123, "count": 3, "type": "SCALAR"}
  ])" + more + "}";
}

// Left without its closing brace so that a case can add a material, or nothing, and then close it.
const std::string kQuad = R"({"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3)";
// Cases pick these by position: 0 is a plain colour, 1 uses the checker texture, and 2 has no name
// and just an emissive colour.
const std::string kMaterials =
    R"([{"name": "red", "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.1, 0.1, 1]}},
        {"name": "checker", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
        {"emissiveFactor": [1, 1, 1]}])";

struct MadeCase {
  const char* what;
  std::string gltf;
  // What TakenByCgltf must answer, whether or not the file can be opened at all.
  bool takenByCgltf;
};

// Numbers worth knowing: the rotation is (1, 2, 3, 4) divided by the square root of 30, a unit
// quaternion. The matrix is stored column by column, a quarter turn about z followed by a move of
// (5, 6, 7). The scale of -1 mirrors the mesh, which reverses its winding.
std::vector<MadeCase> MadeCases() {
  const std::string oneMesh = "[{\"primitives\": [" + kQuad + ", \"material\": 1}]}]";
  return {
      {"a node with a translation, a rotation and a scale", QuadGltf("[0]",
           R"([{"mesh": 0, "translation": [1, -2, 3.5], "rotation": [0.1825742, 0.3651484, 0.5477226, 0.7302967],
                "scale": [2, 0.5, 3]}])", oneMesh, kMaterials), true},
      {"a node with a matrix, two roots", QuadGltf("[0, 1]",
           R"([{"mesh": 0, "matrix": [0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]}, {"mesh": 0}])", oneMesh,
           kMaterials), true},
      {"a mesh placed twice below a parent, one of several primitives, without a material", QuadGltf("[0]",
           R"([{"children": [1, 2], "translation": [0, 0, 1]}, {"mesh": 0}, {"mesh": 1, "scale": [-1, 1, 1]}])",
           "[{\"name\": \"two\", \"primitives\": [" + kQuad + ", \"material\": 0}, " + kQuad + "}]}, {\"primitives\": [" +
               kQuad + ", \"material\": 2}]}]",
           kMaterials), true},
      {"a camera", QuadGltf("[0]", R"([{"mesh": 0, "children": [1]}, {"camera": 0}])", oneMesh, kMaterials,
           R"(, "cameras": [{"type": "perspective", "perspective": {"yfov": 1, "znear": 0.1}}])"), true},
      {"no indices, no texture coordinates", QuadGltf("[0]", R"([{"mesh": 0}])",
           R"([{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "material": 0}]}])", kMaterials), true},
      // Left to Assimp: cgltf refuses some (normals of another count, a node with two parents), and
      // the rest each reader takes its own way.
      {"normals of another count", QuadGltf("[0]", R"([{"mesh": 0}])",
           R"([{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 4}, "material": 0}]}])", kMaterials), false},
      {"a node placed by two parents", QuadGltf("[0, 1]", R"([{"children": [2]}, {"children": [2], "translation": [9, 0, 0]},
           {"mesh": 0}])", oneMesh, kMaterials), false},
      {"an extension", QuadGltf("[0]", R"([{"mesh": 0}])", oneMesh, kMaterials,
           R"(, "extensionsUsed": ["KHR_materials_unlit"])"), false},
      {"a line strip", QuadGltf("[0]", R"([{"mesh": 0}])",
           R"([{"primitives": [{"attributes": {"POSITION": 0}, "mode": 3}]}])", kMaterials), false},
      {"a second texture coordinate set", QuadGltf("[0]", R"([{"mesh": 0}])",
           R"([{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 2, "TEXCOORD_1": 2}}]}])", kMaterials), false},
      {"an index past the vertices", QuadGltf("[0]", R"([{"mesh": 0}])",
           "[{\"primitives\": [" + kQuad + "}, {\"attributes\": {\"POSITION\": 0}, \"indices\": 5}]}]", kMaterials), false},
      {"a member given twice (Assimp takes the first, cgltf the last)", QuadGltf("[0]",
           R"([{"mesh": 0, "mesh": 1}])", "[{\"primitives\": [" + kQuad + "}]}, {\"primitives\": [" + kQuad +
           ", \"material\": 0}]}]", kMaterials), false},
      {"a member of the wrong type (Assimp refuses it)", QuadGltf("[0]", R"([{"mesh": 0, "name": 7}])", oneMesh,
           kMaterials), false},
      {"extras nested as deep as may be", QuadGltf("[0]",
           "[{\"mesh\": 0, \"extras\": {\"deep\": " + std::string(15, '[') + std::string(15, ']') + "}}]", oneMesh,
           kMaterials), true},
      {"a scene that places no mesh (Assimp refuses it)", QuadGltf("[0]", R"([{"translation": [1, 0, 0]}])", oneMesh,
           kMaterials), false},
      {"a node inside itself", QuadGltf("[0]", R"([{"children": [1]}, {"children": [0], "mesh": 0}])", oneMesh,
           kMaterials), false},
      {"a camera whose far plane is nearer than its near one (Assimp refuses it)", QuadGltf("[0]",
           R"([{"mesh": 0, "camera": 0}])", oneMesh, kMaterials,
           R"(, "cameras": [{"type": "perspective", "perspective": {"yfov": 1, "znear": 1, "zfar": 0.5}}])"), false},
      {"a buffer in a data URI", QuadGltf("[0]", R"([{"mesh": 0}])", oneMesh, kMaterials), false},
  };
}

// Each case gets a fresh folder with the buffer and image its document names, so no file carries
// over from the case before. The list is a temporary that lives as long as the loop, which lets a
// case's text be edited in place.
TEST(GltfWithCgltf, MadeFilesGiveAssimpsModelFiles) {
  for (MadeCase& made : MadeCases()) {
    SCOPED_TRACE(made.what);
    test::TempDir dir;
    dir.Write("quad.bin", QuadBuffer());
    std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / "checker.png", dir.Path() / "checker.png");
    // This case is found by its label, so the text here and in MadeCases must stay the same.
    // Otherwise the document would keep its plain buffer file. The 10 is the length of the name
    // with its two quotes.
    if (std::strcmp(made.what, "a buffer in a data URI") == 0) {
      const std::size_t at = made.gltf.find("\"quad.bin\"");
      made.gltf.replace(at, 10, "\"data:application/octet-stream;base64,AAAA\"");
    }
    const std::filesystem::path model = dir.Write("made.gltf", made.gltf);
    // Needed beside the comparison: a quick reader that declined everything would still match,
    // because Assimp would then be compared with itself.
    EXPECT_EQ(TakenByCgltf(model), made.takenByCgltf);
    ExpectSameAsAssimp(model);
  }
}

// A file whose JSON is not strictly JSON, or whose buffer is shorter than it says, goes to Assimp
// too, which refuses it with its own words.
TEST(GltfWithCgltf, FilesAssimpRefusesStayRefused) {
  // One folder serves all three cases, so their order counts: a full buffer, then one cut to 100
  // of its 152 bytes, then none.
  test::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(test::paths::kFixtures) / "checker.png", dir.Path() / "checker.png");
  const std::string good = QuadGltf("[0]", R"([{"mesh": 0}])", "[{\"primitives\": [" + kQuad + "}]}]", kMaterials);
  for (const auto& [what, gltf, buffer] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"trailing text", good + " {}", QuadBuffer()},
           {"a short buffer", good, QuadBuffer().substr(0, 100)},
           {"a missing buffer", good, ""}}) {
    SCOPED_TRACE(what);
    // An empty string stands for no file at all. The removal matters because the short buffer of
    // the case before is still there.
    if (!buffer.empty()) dir.Write("quad.bin", buffer);
    else std::filesystem::remove(dir.Path() / "quad.bin");
    const std::filesystem::path model = dir.Write("bad.gltf", gltf);
    const auto quick = substitute::LoadWithAssimp(model);
    const auto assimp = substitute::LoadWithAssimp(model, substitute::GltfReader::AssimpOnly);
    // With the equality below, this shows that both readings refuse: the quick one is not opened,
    // and Assimp's has the same code. Comparing the reasons as well keeps the user's message
    // independent of the reader.
    EXPECT_NE(quick.code, substitute::kOpened);
    EXPECT_EQ(quick.code, assimp.code);
    EXPECT_EQ(quick.why, assimp.why);
  }
}

// Every glTF 2.0 file of Debian's Assimp test models: the same model files either way, and the
// plain binary ones are taken by cgltf.
TEST(GltfWithCgltf, DebiansModelsGiveAssimpsModelFiles) {
  const std::filesystem::path corpus = "/usr/share/assimp/models/glTF2";
  // The models come from a system package, so a machine without them skips the test instead of
  // failing it.
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  std::size_t taken = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    // Lowering the extension lets names in capitals count too. Other files in the folders, such as
    // buffers and images, are passed over.
    const std::string extension = LowerExtension(entry.path());
    if (!entry.is_regular_file() || (extension != ".gltf" && extension != ".glb")) continue;
    ExpectSameAsAssimp(entry.path());
    if (TakenByCgltf(entry.path())) ++taken;
  }
  EXPECT_TRUE(TakenByCgltf(corpus / "2CylinderEngine-glTF-Binary/2CylinderEngine.glb"));
  EXPECT_TRUE(TakenByCgltf(corpus / "BoxTextured-glTF-Binary/BoxTextured.glb"));
  // Keeps the quick reader from quietly giving up files, which the byte comparison would not
  // notice. The two models named above count towards the five, so at least three more must be
  // taken.
  EXPECT_GE(taken, 5u);
}

}  // namespace
}  // namespace talvorin
