#include "sdk/substitute/loading/assimp/assimp_loader.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/limits.h"
#include "base/memory/memory_stream.h"
#include "base/files/read_file.h"
#include "sdk/substitute/loading/assimp/assimp_failure.h"
#include "sdk/substitute/loading/assimp/assimp_io.h"
#include "sdk/substitute/loading/assimp/fbx_depth.h"
#include "base/text/text.h"
#include "sdk/substitute/loading/assimp/gltf_checked_reading.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/assimp/open_formats.h"
#include "sdk/substitute/loading/assimp/texture_finder.h"
#include "sdk/substitute/loading/assimp/xml_depth.h"
#include "sdk/substitute/scene/scene_sink.h"

namespace substitute {
namespace {

constexpr double kInchesPerMetre = 1.0 / 0.0254;

// Column-major (element 4 x column + row) from Assimp's row-major a1..d4.
SUTransformation FromAssimp(const aiMatrix4x4& m) {
  return SUTransformation{
      {m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4}};
}

SUTransformation Multiply(const SUTransformation& a, const SUTransformation& b) {
  SUTransformation c{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.values[4 * k + i] * b.values[4 * j + k];
      c.values[4 * j + i] = s;
    }
  }
  return c;
}

// A number of the scene's metadata, whatever type its reader stored it as: aiMetadata::Get finds
// nothing when asked for another type, and Assimp's FBX reader stores the unit as a float.
bool Metadata(const aiScene& scene, const char* key, double& out) {
  const aiMetadata* data = scene.mMetaData;
  if (data == nullptr) return false;
  for (unsigned i = 0; i < data->mNumProperties; ++i) {
    if (std::strcmp(data->mKeys[i].C_Str(), key) != 0 || data->mValues[i].mData == nullptr) continue;
    const void* value = data->mValues[i].mData;
    switch (data->mValues[i].mType) {
      case AI_BOOL: out = *static_cast<const bool*>(value) ? 1.0 : 0.0; return true;
      case AI_INT32: out = *static_cast<const std::int32_t*>(value); return true;
      case AI_UINT64: out = static_cast<double>(*static_cast<const std::uint64_t*>(value)); return true;
      case AI_FLOAT: out = *static_cast<const float*>(value); return true;
      case AI_DOUBLE: out = *static_cast<const double*>(value); return true;
      default: return false;
    }
  }
  return false;
}

// The axis system an FBX file declares in its GlobalSettings: which of the file's axes points up,
// which to the front and which to the right ("coord"), each with its sign. Assimp reads them into
// the scene's metadata but leaves the coordinates as the file has them.
struct FbxAxes {
  int up = 1, upSign = 1;
  int front = 2, frontSign = 1;
  int coord = 0, coordSign = 1;
};

// The file's axes where it declares all three, as a permutation of x, y and z with signs.
std::optional<FbxAxes> DeclaredFbxAxes(const aiScene& scene) {
  FbxAxes axes;
  const auto axis = [&](const char* key, int& into) {
    double v = 0;
    if (!Metadata(scene, key, v) || !(v == 0 || v == 1 || v == 2)) return false;
    into = static_cast<int>(v);
    return true;
  };
  const auto sign = [&](const char* key, int& into) {
    double v = 0;
    if (!Metadata(scene, key, v) || !(v == 1 || v == -1)) return false;
    into = static_cast<int>(v);
    return true;
  };
  if (!axis("UpAxis", axes.up) || !axis("FrontAxis", axes.front) || !axis("CoordAxis", axes.coord) ||
      !sign("UpAxisSign", axes.upSign) || !sign("FrontAxisSign", axes.frontSign) ||
      !sign("CoordAxisSign", axes.coordSign) || axes.up == axes.front || axes.up == axes.coord ||
      axes.front == axes.coord) {
    return std::nullopt;
  }
  return axes;
}

// From the file's units and axes, as Assimp leaves them, to inches with z up. Assimp gives COLLADA
// in metres with y up already (its root node carries the file's unit and axis), glTF is metres
// with y up by definition, and FBX says its unit (in centimetres) and its axes itself. Formats
// without a unit (OBJ, STL, PLY, ...) are taken as metres with y up.
SUTransformation ToInchesZUp(const aiScene& scene) {
  double metres = 1.0;
  double fbxUnit = 0;
  if (Metadata(scene, "UnitScaleFactor", fbxUnit) && fbxUnit > 0) metres = fbxUnit / 100.0;
  const double s = metres * kInchesPerMetre;
  SUTransformation t{};
  t.values[15] = 1.0;
  if (const std::optional<FbxAxes> axes = DeclaredFbxAxes(scene)) {
    // The author's right is our x, the author's front (towards the viewer) our -y and the
    // author's up our z: the model stands as it did in its author's program, whichever axes the
    // exporter was told to write. Row r of the matrix picks the file's axis; column-major.
    t.values[4 * axes->coord + 0] = s * axes->coordSign;
    t.values[4 * axes->front + 1] = -s * axes->frontSign;
    t.values[4 * axes->up + 2] = s * axes->upSign;
    return t;
  }
  int upAxis = 1;  // y
  int upSign = 1;
  double axis = 0;
  if (Metadata(scene, "UpAxis", axis) && (axis == 0 || axis == 1 || axis == 2)) upAxis = static_cast<int>(axis);
  double sign = 0;
  if (Metadata(scene, "UpAxisSign", sign) && sign != 0) upSign = sign > 0 ? 1 : -1;
  if (upAxis == 2) {  // already z up
    t.values[0] = s;
    t.values[5] = s * upSign;
    t.values[10] = s * upSign;
  } else if (upAxis == 1) {  // y up: (x, y, z) -> (x, -z, y)
    t.values[0] = s;
    t.values[6] = s * upSign;
    t.values[9] = -s * upSign;
  } else {  // x up: (x, y, z) -> (y, z, x), a rotation
    t.values[2] = s * upSign;
    t.values[4] = s;
    t.values[9] = s * upSign;
  }
  return t;
}

SUByte Channel(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  return static_cast<SUByte>(std::lround(c * 255.0f));
}

class AssimpSceneBuilder {
 public:
  // `vertexNormals`: whether the meshes' normals are the file's own smooth shading (STL's are its
  // facet normals, often zero or turned the wrong way, and say nothing the faces do not).
  AssimpSceneBuilder(const aiScene& ai, const std::filesystem::path& file, bool vertexNormals, SceneSink& sink)
      : ai_(ai), folder_(file.parent_path()), finder_(folder_), scene_(&sink), vertexNormals_(vertexNormals) {}

  void Build() {
    for (unsigned i = 0; i < ai_.mNumMaterials; ++i) materials_.push_back(AddMaterial(*ai_.mMaterials[i], i));
    uses_.assign(ai_.mNumMeshes, 0);
    definitions_.assign(ai_.mNumMeshes, nullptr);
    CountUses(*ai_.mRootNode);
    Group* root = scene_->AddGroup(scene_->Root());
    root->transform = Multiply(ToInchesZUp(ai_), FromAssimp(ai_.mRootNode->mTransformation));
    AddNode(*ai_.mRootNode, root->entities);
  }

 private:
  Material* AddMaterial(const aiMaterial& source, unsigned index) {
    aiString name;
    aiColor4D color(1, 1, 1, 1);
    if (source.Get(AI_MATKEY_COLOR_DIFFUSE, color) != AI_SUCCESS) source.Get(AI_MATKEY_BASE_COLOR, color);
    // The texture before the material: finding it may add a stand-in, and a sink sends each
    // object once the next thing is asked of it.
    std::unique_ptr<Texture> texture;
    aiString texturePath;
    if (source.GetTexture(aiTextureType_DIFFUSE, 0, &texturePath) == AI_SUCCESS ||
        source.GetTexture(aiTextureType_BASE_COLOR, 0, &texturePath) == AI_SUCCESS) {
      texture = TextureFor(texturePath.C_Str());
    }
    Material* material = scene_->AddMaterial();
    material->id = static_cast<std::int32_t>(index) + 1;
    material->name = source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? name.C_Str() : "";
    material->color = SUColor{Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a)};
    material->texture = std::move(texture);
    return material;
  }

  std::unique_ptr<Texture> TextureFor(const std::string& reference) {
    auto texture = std::make_unique<Texture>();
    if (const aiTexture* embedded = ai_.GetEmbeddedTexture(reference.c_str())) {
      if (embedded->mHeight == 0) {  // a compressed image file, mWidth bytes long
        const auto* bytes = reinterpret_cast<const unsigned char*>(embedded->pcData);
        texture->encoded.assign(bytes, bytes + embedded->mWidth);
        texture->encodedType = talvorin::LowerAscii(std::string(embedded->achFormatHint, strnlen(embedded->achFormatHint, HINTMAXTEXTURELEN)));
      } else {
        // Plain BGRA texels: their colours are the image (alpha is dropped, as for any texture).
        // Over the size limit they are not copied; writing them out then says it is too large.
        texture->texels.width = static_cast<int>(std::min(embedded->mWidth, unsigned{kMaxImageSide} + 1));
        texture->texels.height = static_cast<int>(std::min(embedded->mHeight, unsigned{kMaxImageSide} + 1));
        const std::size_t count = texture->texels.width > kMaxImageSide || texture->texels.height > kMaxImageSide
                                      ? 0
                                      : std::size_t{embedded->mWidth} * embedded->mHeight;
        texture->texels.pixels.reserve(3 * count);
        for (std::size_t i = 0; i < count; ++i) {
          const aiTexel& t = embedded->pcData[i];
          texture->texels.pixels.insert(texture->texels.pixels.end(), {t.r, t.g, t.b});
        }
      }
      return texture;
    }
    // A material that names no file keeps its file empty, which says so when it is written.
    if (reference.empty()) return texture;
    if (auto found = finder_.Find(reference)) {
      texture->file = std::move(*found);
    } else if (auto standIn = finder_.FindByStem(reference)) {
      scene_->AddTextureStandIn(reference + " taken as " + talvorin::Utf8FromPath(*standIn));
      texture->file = std::move(*standIn);
    } else {
      // A missing image keeps the material textured: writing it fails later and is reported.
      texture->file = folder_ / talvorin::PathFromUtf8(reference);
    }
    return texture;
  }

  void CountUses(const aiNode& node) {
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      if (node.mMeshes[i] < uses_.size()) ++uses_[node.mMeshes[i]];
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) CountUses(*node.mChildren[i]);
  }

  void AddNode(const aiNode& node, Entities& into) {
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned m = node.mMeshes[i];
      if (m >= ai_.mNumMeshes) continue;
      if (uses_[m] > 1) {
        // The definition first: a sink sends each object once the next one is asked for.
        Definition* definition = DefinitionFor(m);
        scene_->AddInstance(into)->definition = definition;
      } else {
        AddFaces(*ai_.mMeshes[m], into);
      }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
      const aiNode& child = *node.mChildren[i];
      Group* group = scene_->AddGroup(into);
      group->transform = FromAssimp(child.mTransformation);
      AddNode(child, group->entities);
    }
  }

  // A mesh placed by several nodes becomes one definition, placed by an instance in each.
  Definition* DefinitionFor(unsigned mesh) {
    if (definitions_[mesh] == nullptr) {
      Definition* definition = scene_->AddDefinition();
      definition->name = "mesh " + std::to_string(mesh) + " " + ai_.mMeshes[mesh]->mName.C_Str();
      AddFaces(*ai_.mMeshes[mesh], definition->entities);
      definitions_[mesh] = definition;
    }
    return definitions_[mesh];
  }

  // Polygons become faces whose front has the mesh's material, with the mesh's vertex normals where
  // it has them; lines and points are dropped.
  void AddFaces(const aiMesh& mesh, Entities& into) {
    Material* material = mesh.mMaterialIndex < materials_.size() ? materials_[mesh.mMaterialIndex] : nullptr;
    const bool hasUv = mesh.HasTextureCoords(0);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& polygon = mesh.mFaces[f];
      if (polygon.mNumIndices < 3) continue;
      if (std::any_of(polygon.mIndices, polygon.mIndices + polygon.mNumIndices,
                      [&](unsigned v) { return v >= mesh.mNumVertices; })) {
        continue;
      }
      Face* face = scene_->AddFace(into);
      face->outer.reserve(polygon.mNumIndices);
      for (unsigned k = 0; k < polygon.mNumIndices; ++k) {
        const aiVector3D& p = mesh.mVertices[polygon.mIndices[k]];
        face->outer.push_back({p.x, p.y, p.z});
      }
      if (vertexNormals_ && mesh.HasNormals()) {
        face->vertexNormals.reserve(polygon.mNumIndices);
        for (unsigned k = 0; k < polygon.mNumIndices; ++k) {
          const aiVector3D& n = mesh.mNormals[polygon.mIndices[k]];
          face->vertexNormals.push_back({n.x, n.y, n.z});
        }
      }
      face->front.material = material;
      face->front.affine = material != nullptr;
      if (hasUv) {
        face->front.stq.reserve(polygon.mNumIndices);
        for (unsigned k = 0; k < polygon.mNumIndices; ++k) {
          const aiVector3D& uv = mesh.mTextureCoords[0][polygon.mIndices[k]];
          face->front.stq.push_back({uv.x, uv.y, 1.0});
        }
        // The back shows the same mapping: a mirrored placement reads the back's coordinates.
        face->backStqIsFront = true;
      }
    }
  }

  const aiScene& ai_;
  std::filesystem::path folder_;
  TextureFinder finder_;
  SceneSink* scene_;
  std::vector<Material*> materials_;
  std::vector<unsigned> uses_;
  std::vector<Definition*> definitions_;
  bool vertexNormals_;
};

// Assimp's XML and FBX readers recurse per level, the XML ones using about 2.5 KB of stack for
// each; the loader's stack holds four times this many.
constexpr std::size_t kMaxNestingDepth = talvorin::limits::kMaxNestingDepth;

// Keeps only the readers of the file's own format (by its extension): with the others gone, a file
// that its format's reader refuses is not tried by the rest. Assimp tries every reader in turn by
// content, the OBJ reader before glTF's: a .glb that glTF's readers refuse but that holds "mtllib"
// went to the OBJ reader, which crashed on it.
void KeepOnlyReadersOf(Assimp::Importer& importer, const std::string& extension) {
  std::vector<Assimp::BaseImporter*> others;
  for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
    const aiImporterDesc* info = importer.GetImporterInfo(i);
    bool read = false;
    std::string_view extensions = info != nullptr && info->mFileExtensions != nullptr ? info->mFileExtensions : "";
    while (!extensions.empty() && !read) {
      const auto space = std::min(extensions.find(' '), extensions.size());
      read = "." + std::string(extensions.substr(0, space)) == extension;
      extensions.remove_prefix(std::min(space + 1, extensions.size()));
    }
    if (!read) others.push_back(importer.GetImporter(i));
  }
  for (Assimp::BaseImporter* other : others) {
    // Unregistered, a reader is no longer the importer's to delete.
    if (importer.UnregisterLoader(other) == AI_SUCCESS) delete other;
  }
}

}  // namespace

LoadResult LoadWithAssimp(const std::filesystem::path& file, SceneSink& sink, GltfReader gltfReader) {
  const std::optional<OpenFormat> format = OpenFormatFor(talvorin::LowerExtension(file));
  if (!format) return LoadFailure(kUnsupportedExtension, "files of this type cannot be read");
  std::optional<std::string> bytes = talvorin::ReadRegularFile(file);
  if (!bytes) return LoadFailure(kFileUnreadable, "the file cannot be read");
  if (bytes->empty()) return LoadFailure(kNotAModel, "the file is empty");
  if (!LooksLike(*format, *bytes)) {
    return LoadFailure(kUnsupportedExtension, std::string("its content is not in the ") + FormatName(*format) + " format");
  }
  if (!Utf16TextIsWhole(*bytes)) return LoadFailure(kNotAModel, "its UTF-16 text ends in half a character");
  // Assimp's XML reader takes UTF-8 alone: a UTF-16 COLLADA file is told as such before any scan
  // of its elements, which would find other faults in it first.
  if (*format == OpenFormat::Collada && (bytes->starts_with("\xFF\xFE") || bytes->starts_with("\xFE\xFF"))) {
    return LoadFailure(kNotAModel, "the file is UTF-16 text, which is not read: save it as UTF-8");
  }
  if (*format == OpenFormat::Collada) {
    switch (CheckColladaArrayCounts(*bytes)) {
      case ColladaArrayCounts::Whole:
        break;
      case ColladaArrayCounts::Missing:
        return LoadFailure(kNotAModel, "a data array does not say how many values it holds (\"count\")");
      case ColladaArrayCounts::Zero:
        return LoadFailure(kNotAModel, "a data array says it holds no values (its \"count\" is not a number above 0)");
    }
  }
  // Readers that recurse once per level would not survive files nested deeper than this.
  if (*format == OpenFormat::Collada) {
    talvorin::MemoryInput in(*bytes);
    if (XmlNestingDepth(in, kMaxNestingDepth) > kMaxNestingDepth) {
      return LoadFailure(kNotAModel, "its elements nest more than " + std::to_string(kMaxNestingDepth) + " levels deep");
    }
  }
  // Assimp's PLY reader searches forever through a header that has no end or holds lines of
  // other kinds.
  if (*format == OpenFormat::Ply && !PlyHeaderIsWellFormed(*bytes)) {
    return LoadFailure(kNotAModel, "its PLY header is damaged or does not end (\"end_header\")");
  }
  if (*format == OpenFormat::Obj) {
    if (const std::optional<std::size_t> line = ObjLibraryTheReaderStopsOn(*bytes)) {
      return LoadFailure(kNotAModel, "line " + std::to_string(*line) +
                                         " names a material library (\"mtllib\") that ends in \"://\", on which the "
                                         "OBJ reader stops: give the library's file name there");
    }
  }
  if (*format == OpenFormat::Fbx && FbxNestingDepth(*bytes, kMaxNestingDepth) > kMaxNestingDepth) {
    return LoadFailure(kNotAModel, "its records nest more than " + std::to_string(kMaxNestingDepth) + " levels deep");
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (*format == OpenFormat::Gltf) {
    GltfCheckedReading gltf = CheckAndReadGltf(absolute, *bytes, gltfReader == GltfReader::CgltfWhereAlike);
    if (const std::optional<std::string>& type = gltf.imageTypeWithoutSlash) {
      return LoadFailure(kNotAModel, "an embedded image's media type \"" + *type + "\" is not of the form type/subtype");
    }
    if (gltf.facts.tooDeep) {
      return LoadFailure(kNotAModel,
                         "its JSON nests more than " + std::to_string(talvorin::limits::kMaxGltfJsonDepth) + " levels deep");
    }
    // Assimp's reader copies such data in time that doubles with each level.
    if (gltf.facts.extrasDepth > talvorin::limits::kMaxGltfExtrasDepth) {
      return LoadFailure(kNotAModel, "its \"extras\" or \"extensions\" data nest more than " +
                                         std::to_string(talvorin::limits::kMaxGltfExtrasDepth) + " levels deep");
    }
    if (gltf.facts.lineLoops) return LoadFailure(kNotAModel, "it draws line loops (primitive mode 2)");
    // Most glTF files are read by cgltf into the scene Assimp would make, in less time.
    if (gltf.cgltfScene != nullptr) {
      AssimpSceneBuilder(*gltf.cgltfScene, absolute, true, sink).Build();
      sink.Complete();
      return LoadResult{};
    }
  }
  Assimp::Importer importer;
  KeepOnlyReadersOf(importer, talvorin::LowerExtension(absolute));
  auto* io = new ModelFolderIO(absolute, std::move(*bytes));
  importer.SetIOHandler(io);  // the importer owns it
  // Polygons stay whole (no triangulation): faces are cut by our own tessellation.
  const aiScene* ai = importer.ReadFile(talvorin::Utf8FromPath(absolute), aiProcess_ValidateDataStructure);
  // A file the model names through a link that leads out of its folder is not read, and the model
  // is not converted without it: the user learns which link it is.
  if (!io->LinksOut().empty()) {
    return LoadFailure(kNotAModel, "it names \"" + io->LinksOut().front() +
                                       "\", a link that leads out of the model's folder: files a model names are "
                                       "read only from inside its folder");
  }
  if (ai == nullptr) {
    return LoadFailure(kNotAModel, ExplainAssimpFailure(*format, io->ModelBytes(), importer.GetErrorString()));
  }
  // Assimp also flags a scene incomplete for what it holds beside its geometry (cameras, lights),
  // so only an incomplete scene without any geometry is refused.
  const bool incomplete = (ai->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0;
  if (ai->mRootNode == nullptr || (incomplete && ai->mNumMeshes == 0)) {
    return LoadFailure(kNotAModel, "the file was read only in part, and without geometry");
  }
  AssimpSceneBuilder(*ai, absolute, *format != OpenFormat::Stl, sink).Build();
  sink.Complete();
  return LoadResult{};
}

LoadResult LoadWithAssimp(const std::filesystem::path& file, GltfReader gltf) {
  auto scene = std::make_unique<Scene>();
  SceneBuilder builder(*scene);
  LoadResult result = LoadWithAssimp(file, builder, gltf);
  if (result.code == kOpened) result.scene = std::move(scene);
  return result;
}

}  // namespace substitute
