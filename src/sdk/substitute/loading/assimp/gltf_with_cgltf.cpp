#include "sdk/substitute/loading/assimp/gltf_with_cgltf.h"

#include <cgltf.h>

#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/texture.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/text/text.h"
#include "sdk/substitute/loading/assimp/assimp_io.h"

namespace substitute {
namespace {

// cgltf allocates through the program's operator new, so that the memory budget counts what it
// holds as it counts every reader's; past the budget an allocation fails and the file is declined
// (the budget then refuses Assimp's reading too).
void* Allocate(void*, cgltf_size size) { return ::operator new(size, std::nothrow); }
void Free(void*, void* block) { ::operator delete(block); }

// The files a model names, read under the rules of Assimp's reads (regular files inside the
// model's folder), kept until cgltf is done with them. A folder reader of its own: a file read
// here that Assimp would never ask for (a buffer nothing uses) must not count as asked for when
// Assimp reads the model after all.
struct NamedFiles {
  ModelFolderIO io;
  std::list<std::string> read;
};

cgltf_result ReadNamedFile(const cgltf_memory_options*, const cgltf_file_options* options, const char* path,
                           cgltf_size* size, void** data) {
  auto& files = *static_cast<NamedFiles*>(options->user_data);
  std::optional<std::string> bytes = files.io.ReadWhole(path);
  if (!bytes) return cgltf_result_file_not_found;
  // As Assimp reads a buffer: its stated length, which the file must hold.
  if (*size != 0 && bytes->size() < *size) return cgltf_result_data_too_short;
  if (*size == 0) *size = bytes->size();
  files.read.push_back(std::move(*bytes));
  *data = files.read.back().data();
  return cgltf_result_success;
}

void ReleaseNamedFile(const cgltf_memory_options*, const cgltf_file_options*, void*) {}

// Frees cgltf's data when reading ends, whichever way.
struct DataOwner {
  cgltf_data* data = nullptr;
  ~DataOwner() {
    if (data != nullptr) cgltf_free(data);
  }
};

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A plain float accessor of `type` whose values lie in its buffer.
bool PlainFloats(const cgltf_accessor* a, cgltf_type type) {
  return a != nullptr && a->component_type == cgltf_component_type_r_32f && a->type == type && !a->normalized &&
         !a->is_sparse && a->buffer_view != nullptr && a->buffer_view->buffer->data != nullptr &&
         a->buffer_view->data == nullptr;
}

bool PlainIndices(const cgltf_accessor* a) {
  return a != nullptr && a->type == cgltf_type_scalar && !a->is_sparse && a->buffer_view != nullptr &&
         a->buffer_view->buffer->data != nullptr && a->buffer_view->data == nullptr &&
         (a->component_type == cgltf_component_type_r_8u || a->component_type == cgltf_component_type_r_16u ||
          a->component_type == cgltf_component_type_r_32u);
}

// The attributes of a primitive that are read; null where it has none.
struct Attributes {
  const cgltf_accessor* position = nullptr;
  const cgltf_accessor* normal = nullptr;
  const cgltf_accessor* uv = nullptr;
};

// The attributes where the primitive has only those both readers take alike: one position, at
// most one normal and one first texture coordinate set, all plain floats.
std::optional<Attributes> ReadAlike(const cgltf_primitive& primitive) {
  Attributes found;
  for (cgltf_size k = 0; k < primitive.attributes_count; ++k) {
    const cgltf_attribute& attribute = primitive.attributes[k];
    const cgltf_accessor** slot = nullptr;
    cgltf_type type = cgltf_type_vec3;
    if (attribute.type == cgltf_attribute_type_position && std::strcmp(attribute.name, "POSITION") == 0) {
      slot = &found.position;
    } else if (attribute.type == cgltf_attribute_type_normal && std::strcmp(attribute.name, "NORMAL") == 0) {
      slot = &found.normal;
    } else if (attribute.type == cgltf_attribute_type_texcoord && std::strcmp(attribute.name, "TEXCOORD_0") == 0) {
      slot = &found.uv;
      type = cgltf_type_vec2;
    }
    if (slot == nullptr || *slot != nullptr || !PlainFloats(attribute.data, type)) return std::nullopt;
    *slot = attribute.data;
  }
  if (found.position == nullptr) return std::nullopt;
  return found;
}

// A primitive's mode as the file gives it. cgltf keeps the file's number in an enumeration whatever
// it is, and a number that names none of its values may not be read as one in C++.
int ModeOf(const cgltf_primitive& primitive) {
  static_assert(sizeof primitive.type == sizeof(int));
  int mode = 0;
  std::memcpy(&mode, &primitive.type, sizeof mode);
  return mode;
}

std::size_t ComponentBytes(cgltf_component_type type) {
  switch (type) {
    case cgltf_component_type_r_8:
    case cgltf_component_type_r_8u: return 1;
    case cgltf_component_type_r_16:
    case cgltf_component_type_r_16u: return 2;
    case cgltf_component_type_r_32u:
    case cgltf_component_type_r_32f: return 4;
    default: return 0;
  }
}

// Whether cgltf's own check of a file (cgltf_validate) reads it safely: it reads index lists in
// place, so every accessor's numbers must lie aligned, as glTF requires; and no accessor is sparse.
bool ValidatesSafely(const cgltf_data& data) {
  for (cgltf_size k = 0; k < data.accessors_count; ++k) {
    const cgltf_accessor& a = data.accessors[k];
    if (a.is_sparse) return false;
    const std::size_t size = ComponentBytes(a.component_type);
    if (a.buffer_view == nullptr || a.buffer_view->buffer->data == nullptr || size == 0) continue;
    const auto address = reinterpret_cast<std::uintptr_t>(a.buffer_view->buffer->data) + a.buffer_view->offset + a.offset;
    if (address % size != 0 || a.stride % size != 0) return false;
  }
  return true;
}

// Assimp's hint of an embedded image's type: the media type's subtype, "jpg" for "jpeg", kept
// only where it has at most three letters. Assimp refuses a hint that is not lower case.
std::optional<std::string> FormatHint(const char* mimeType) {
  const char* slash = std::strchr(mimeType, '/');
  if (slash == nullptr) return std::nullopt;
  std::string hint = slash + 1;
  if (hint == "jpeg") hint = "jpg";
  if (hint == "ktx2") hint = "kx2";
  if (hint == "basis") hint = "bu";
  if (hint.size() > 3) return std::string();
  if (talvorin::LowerAscii(hint) != hint) return std::nullopt;
  return hint;
}

// Assimp's name of an object without one of its own: its list's name and its place in the file.
std::string IdOf(const char* list, std::size_t index) { return std::string(list) + "_" + std::to_string(index); }

class SceneMaker {
 public:
  explicit SceneMaker(const cgltf_data& data)
      : data_(data),
        nodeState_(data.nodes_count, NodeState::Unread),
        meshPlace_(data.meshes_count, -1),
        materialPlace_(data.materials_count, -1),
        imagePlace_(data.images_count, -1) {}

  // The scene, or null where the file is to go to Assimp.
  CgltfScene Make() {
    if (!FileIsReadAlike()) return nullptr;
    const cgltf_scene* scene = SceneToRead();
    // A scene's own extensions become Assimp's metadata, which can name units and axes.
    if (scene == nullptr || scene->nodes_count == 0 || scene->extensions_count != 0) return nullptr;
    // Assimp's reader takes the file's objects in the order it first meets them, from the scene's
    // nodes down; meshes, materials and images are numbered in that order.
    for (cgltf_size k = 0; k < scene->nodes_count; ++k) {
      if (!Meet(*scene->nodes[k], 0)) return nullptr;
    }
    // A scene that places no mesh Assimp calls incomplete, which its reading refuses in its words.
    if (meshes_.empty()) return nullptr;
    CgltfScene ai(new aiScene());
    AddTextures(*ai);
    AddMaterials(*ai);
    if (!AddMeshes(*ai)) return nullptr;
    if (scene->nodes_count == 1) {
      ai->mRootNode = MakeNode(*scene->nodes[0]);
    } else {
      ai->mRootNode = new aiNode("ROOT");
      ai->mRootNode->mChildren = new aiNode*[scene->nodes_count]();
      for (cgltf_size k = 0; k < scene->nodes_count; ++k) {
        aiNode* node = MakeNode(*scene->nodes[k]);
        node->mParent = ai->mRootNode;
        ai->mRootNode->mChildren[ai->mRootNode->mNumChildren++] = node;
      }
    }
    if (nodesMade_ > kMostNodes || !CamerasReadAlike(*ai->mRootNode)) return nullptr;
    return ai;
  }

 private:
  enum class NodeState { Unread, Reading, Read };

  // Nested deeper than this, or placed more often, a node tree is left to Assimp (which reads it
  // or refuses it as it always has).
  static constexpr int kDeepestNode = 1000;
  static constexpr std::size_t kMostNodes = 1000000;

  bool FileIsReadAlike() const {
    if (data_.asset.version == nullptr || std::strcmp(data_.asset.version, "2.0") != 0) return false;
    // Extensions change what either reader makes of the file; neither reads every one alike.
    if (data_.extensions_used_count != 0 || data_.extensions_required_count != 0) return false;
    return data_.skins_count == 0 && data_.animations_count == 0 && data_.lights_count == 0;
  }

  const cgltf_scene* SceneToRead() const {
    if (data_.scene != nullptr) return data_.scene;
    return data_.scenes_count > 0 ? &data_.scenes[0] : nullptr;
  }

  std::size_t IndexOf(const cgltf_node& node) const { return static_cast<std::size_t>(&node - data_.nodes); }

  // A node as Assimp's reader first meets it: its children first, then its mesh.
  bool Meet(const cgltf_node& node, int depth) {
    NodeState& state = nodeState_[IndexOf(node)];
    if (state == NodeState::Read) return true;
    if (state == NodeState::Reading || depth > kDeepestNode) return false;  // a node inside itself
    state = NodeState::Reading;
    for (cgltf_size k = 0; k < node.children_count; ++k) {
      if (!Meet(*node.children[k], depth + 1)) return false;
    }
    if (node.skin != nullptr || node.light != nullptr || node.weights_count != 0) {
      return false;
    }
    if (node.mesh != nullptr && !MeetMesh(*node.mesh)) return false;
    nodeState_[IndexOf(node)] = NodeState::Read;
    return true;
  }

  bool MeetMesh(const cgltf_mesh& mesh) {
    int& place = meshPlace_[static_cast<std::size_t>(&mesh - data_.meshes)];
    if (place >= 0) return true;
    if (mesh.primitives_count == 0 || mesh.weights_count != 0) return false;
    place = static_cast<int>(meshes_.size());
    meshes_.push_back(&mesh);
    for (cgltf_size p = 0; p < mesh.primitives_count; ++p) {
      const cgltf_primitive& primitive = mesh.primitives[p];
      if (ModeOf(primitive) != cgltf_primitive_type_triangles || primitive.targets_count != 0 ||
          primitive.has_draco_mesh_compression || !ReadAlike(primitive)) {
        return false;
      }
      if (primitive.indices != nullptr && !PlainIndices(primitive.indices)) return false;
      if (primitive.material != nullptr && !MeetMaterial(*primitive.material)) return false;
    }
    return true;
  }

  bool MeetMaterial(const cgltf_material& material) {
    int& place = materialPlace_[static_cast<std::size_t>(&material - data_.materials)];
    if (place >= 0) return true;
    place = static_cast<int>(materials_.size());
    materials_.push_back(&material);
    // Every image a material shows, as Assimp's reader takes them all in.
    for (const cgltf_texture_view* view :
         {&material.pbr_metallic_roughness.base_color_texture,
          &material.pbr_metallic_roughness.metallic_roughness_texture, &material.normal_texture,
          &material.occlusion_texture, &material.emissive_texture}) {
      if (view->texture == nullptr || view->texture->image == nullptr) continue;
      if (!MeetImage(*view->texture->image)) return false;
    }
    return true;
  }

  bool MeetImage(const cgltf_image& image) {
    int& place = imagePlace_[static_cast<std::size_t>(&image - data_.images)];
    if (place >= 0) return true;
    if (image.uri != nullptr) {
      // A file beside the model, named as it stands; an image in a data URI is decoded by each
      // reader its own way.
      if (StartsWith(image.uri, "data:")) return false;
      place = kNotEmbedded;
      return true;
    }
    if (image.buffer_view == nullptr || image.mime_type == nullptr || image.buffer_view->size == 0 ||
        image.buffer_view->buffer->data == nullptr || image.buffer_view->data != nullptr ||
        !FormatHint(image.mime_type)) {
      return false;
    }
    place = static_cast<int>(images_.size());
    images_.push_back(&image);
    return true;
  }

  void AddTextures(aiScene& ai) const {
    if (images_.empty()) return;
    ai.mTextures = new aiTexture*[images_.size()]();
    for (const cgltf_image* image : images_) {
      auto* texture = ai.mTextures[ai.mNumTextures++] = new aiTexture();
      const cgltf_buffer_view& view = *image->buffer_view;
      texture->mFilename = std::string(image->name != nullptr ? image->name : "");
      texture->mWidth = static_cast<unsigned>(view.size);
      texture->mHeight = 0;
      texture->pcData = new aiTexel[(view.size + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
      std::memcpy(texture->pcData, static_cast<const char*>(view.buffer->data) + view.offset, view.size);
      const std::string hint = *FormatHint(image->mime_type);
      std::memcpy(texture->achFormatHint, hint.c_str(), hint.size() + 1);
    }
  }

  // The texture property of a material: the image's file name as the file gives it, or "*N" for
  // the Nth embedded image.
  void AddTexture(aiMaterial& material, const cgltf_texture_view& view) const {
    if (view.texture == nullptr || view.texture->image == nullptr) return;
    const cgltf_image& image = *view.texture->image;
    const int place = imagePlace_[static_cast<std::size_t>(&image - data_.images)];
    const aiString reference(place == kNotEmbedded ? std::string(image.uri) : "*" + std::to_string(place));
    material.AddProperty(&reference, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0));
  }

  // Each material the meshes use, in the order met, and last the one for primitives without a
  // material; with the properties the scene's materials are made from.
  void AddMaterials(aiScene& ai) const {
    ai.mNumMaterials = static_cast<unsigned>(materials_.size() + 1);
    ai.mMaterials = new aiMaterial*[ai.mNumMaterials]();
    const auto make = [&](const cgltf_material* source) {
      auto* material = new aiMaterial();
      aiColor4D color(1.0f, 1.0f, 1.0f, 1.0f);
      if (source != nullptr) {
        if (source->name != nullptr && source->name[0] != '\0') {
          const aiString name{std::string(source->name)};
          material->AddProperty(&name, AI_MATKEY_NAME);
        }
        const cgltf_float* factor = source->pbr_metallic_roughness.base_color_factor;
        color = aiColor4D(factor[0], factor[1], factor[2], factor[3]);
      }
      material->AddProperty(&color, 1, AI_MATKEY_COLOR_DIFFUSE);
      if (source != nullptr) AddTexture(*material, source->pbr_metallic_roughness.base_color_texture);
      return material;
    };
    for (std::size_t k = 0; k < materials_.size(); ++k) ai.mMaterials[k] = make(materials_[k]);
    ai.mMaterials[materials_.size()] = make(nullptr);
  }

  static aiVector3D* Vectors(const cgltf_accessor& accessor) {
    auto* out = new aiVector3D[accessor.count];
    const char* base =
        static_cast<const char*>(accessor.buffer_view->buffer->data) + accessor.buffer_view->offset + accessor.offset;
    const std::size_t components = accessor.type == cgltf_type_vec2 ? 2 : 3;
    for (cgltf_size i = 0; i < accessor.count; ++i) {
      float v[3] = {0, 0, 0};
      std::memcpy(v, base + i * accessor.stride, components * sizeof(float));
      out[i] = aiVector3D(v[0], v[1], v[2]);
    }
    return out;
  }

  // One of Assimp's meshes per primitive, in the order the meshes were met.
  bool AddMeshes(aiScene& ai) {
    std::size_t count = 0;
    for (const cgltf_mesh* mesh : meshes_) count += mesh->primitives_count;
    ai.mMeshes = new aiMesh*[count]();
    for (const cgltf_mesh* mesh : meshes_) {
      firstMesh_.push_back(ai.mNumMeshes);
      const std::string name =
          mesh->name != nullptr && mesh->name[0] != '\0' ? mesh->name
                                                          : IdOf("meshes", static_cast<std::size_t>(mesh - data_.meshes));
      for (cgltf_size p = 0; p < mesh->primitives_count; ++p) {
        auto* out = ai.mMeshes[ai.mNumMeshes++] = new aiMesh();
        out->mName = name;
        if (mesh->primitives_count > 1) {
          out->mName = aiString(std::string(out->mName.C_Str()) + "-" + std::to_string(p));
        }
        if (!FillMesh(mesh->primitives[p], *out, ai.mNumMaterials - 1)) return false;
      }
    }
    return true;
  }

  bool FillMesh(const cgltf_primitive& primitive, aiMesh& out, unsigned defaultMaterial) const {
    const Attributes attributes = *ReadAlike(primitive);
    out.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    out.mNumVertices = static_cast<unsigned>(attributes.position->count);
    out.mVertices = Vectors(*attributes.position);
    // Sets of another length than the positions are left out, as Assimp leaves them.
    if (attributes.normal != nullptr && attributes.normal->count == out.mNumVertices) {
      out.mNormals = Vectors(*attributes.normal);
    }
    if (attributes.uv != nullptr && attributes.uv->count == out.mNumVertices) {
      out.mTextureCoords[0] = Vectors(*attributes.uv);
      out.mNumUVComponents[0] = 2;
      for (unsigned i = 0; i < out.mNumVertices; ++i) out.mTextureCoords[0][i].y = 1 - out.mTextureCoords[0][i].y;
    }
    // Whole triangles only; one that names a vertex that is not there is dropped.
    const cgltf_accessor* indices = primitive.indices;
    const std::size_t corners = indices != nullptr ? indices->count : out.mNumVertices;
    const std::size_t triangles = corners / 3;
    out.mFaces = new aiFace[triangles];
    // The faces' corners, one array for the mesh (released by CgltfSceneDeleter, through the
    // first face, which points at its start).
    std::unique_ptr<unsigned[]> shared(triangles > 0 ? new unsigned[3 * triangles] : nullptr);
    for (std::size_t t = 0; t < triangles; ++t) {
      unsigned v[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        const std::size_t corner = 3 * t + static_cast<std::size_t>(k);
        const std::size_t index = indices != nullptr ? cgltf_accessor_read_index(indices, corner) : corner;
        inside = inside && index < out.mNumVertices;
        v[k] = static_cast<unsigned>(index);
      }
      if (!inside) continue;
      unsigned* own = shared.get() + 3 * std::size_t{out.mNumFaces};
      std::copy(v, v + 3, own);
      aiFace& face = out.mFaces[out.mNumFaces++];
      face.mNumIndices = 3;
      face.mIndices = own;
    }
    // Assimp refuses a mesh without a face, with its own words.
    if (out.mNumFaces == 0) return false;
    (void)shared.release();  // the first face's now
    out.mMaterialIndex =
        primitive.material != nullptr
            ? static_cast<unsigned>(materialPlace_[static_cast<std::size_t>(primitive.material - data_.materials)])
            : defaultMaterial;
    return true;
  }

  // The node's own transformation as Assimp composes it, in its float arithmetic: the matrix where
  // the node gives one, else translation, rotation and scale applied in that order.
  static aiMatrix4x4 Transformation(const cgltf_node& node) {
    aiMatrix4x4 matrix;
    if (node.has_matrix) {
      const cgltf_float* m = node.matrix;  // by columns
      return aiMatrix4x4(m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7],
                         m[11], m[15]);
    }
    if (node.has_translation) {
      aiMatrix4x4 t;
      aiMatrix4x4::Translation(aiVector3D(node.translation[0], node.translation[1], node.translation[2]), t);
      matrix = matrix * t;
    }
    if (node.has_rotation) {
      const aiQuaternion rotation(node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]);
      matrix = matrix * aiMatrix4x4(rotation.GetMatrix());
    }
    if (node.has_scale) {
      aiMatrix4x4 s;
      aiMatrix4x4::Scaling(aiVector3D(node.scale[0], node.scale[1], node.scale[2]), s);
      matrix = matrix * s;
    }
    return matrix;
  }

  // A node and everything below it, made anew wherever it is placed, as Assimp's reader does.
  aiNode* MakeNode(const cgltf_node& node) {
    ++nodesMade_;
    auto* out = new aiNode(node.name != nullptr && node.name[0] != '\0' ? std::string(node.name)
                                                                         : IdOf("nodes", IndexOf(node)));
    if (nodesMade_ > kMostNodes) return out;  // given up once the tree is made: see Make
    if (node.children_count > 0) {
      out->mChildren = new aiNode*[node.children_count]();
      for (cgltf_size k = 0; k < node.children_count; ++k) {
        aiNode* child = MakeNode(*node.children[k]);
        child->mParent = out;
        out->mChildren[out->mNumChildren++] = child;
      }
    }
    out->mTransformation = Transformation(node);
    if (node.camera != nullptr) cameraNodes_.emplace_back(node.camera, out);
    if (node.mesh != nullptr) {
      const auto place = static_cast<std::size_t>(meshPlace_[static_cast<std::size_t>(node.mesh - data_.meshes)]);
      out->mNumMeshes = static_cast<unsigned>(node.mesh->primitives_count);
      out->mMeshes = new unsigned[out->mNumMeshes];
      for (unsigned k = 0; k < out->mNumMeshes; ++k) out->mMeshes[k] = firstMesh_[place] + k;
    }
    return out;
  }

  static void CountNames(const aiNode& node, std::map<std::string, int>& names) {
    ++names[node.mName.C_Str()];
    for (unsigned k = 0; k < node.mNumChildren; ++k) CountNames(*node.mChildren[k], names);
  }

  // Cameras hold nothing that is drawn, but Assimp's reader names each after the node that places
  // it and refuses the file where that name is not one node's alone, or where the camera's far
  // plane (100 where the file gives none) lies nearer than its near one. Only perspective cameras
  // placed once, by a node of a name of its own, and whose planes are in order however the near
  // one is read, are taken.
  bool CamerasReadAlike(const aiNode& root) const {
    if (cameraNodes_.empty()) return true;
    std::map<std::string, int> names;
    CountNames(root, names);
    std::map<const cgltf_camera*, int> placed;
    for (const auto& [camera, node] : cameraNodes_) ++placed[camera];
    for (const auto& [camera, node] : cameraNodes_) {
      if (placed[camera] != 1 || names[node->mName.C_Str()] != 1) return false;
      if (camera->type != cgltf_camera_type_perspective) return false;
      const cgltf_camera_perspective& p = camera->data.perspective;
      const float far = p.has_zfar ? p.zfar : 100.0f;
      if (!(p.yfov > 0.0f) || !(far >= std::max(p.znear, 0.01f))) return false;
    }
    return true;
  }

  static constexpr int kNotEmbedded = -2;

  const cgltf_data& data_;
  std::vector<NodeState> nodeState_;
  std::vector<int> meshPlace_;      // by the file's mesh: its place among meshes_, or -1
  std::vector<int> materialPlace_;  // by the file's material: its place among materials_, or -1
  std::vector<int> imagePlace_;     // by the file's image: its place among images_, kNotEmbedded, or -1
  std::vector<const cgltf_mesh*> meshes_;
  std::vector<const cgltf_material*> materials_;
  std::vector<const cgltf_image*> images_;  // the embedded ones
  std::vector<unsigned> firstMesh_;         // by meshes_: the index of its first primitive's mesh
  std::size_t nodesMade_ = 0;
  std::vector<std::pair<const cgltf_camera*, const aiNode*>> cameraNodes_;  // as placed in the tree
};

}  // namespace

void CgltfSceneDeleter::operator()(aiScene* scene) const noexcept {
  if (scene == nullptr) return;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    aiMesh* mesh = scene->mMeshes[m];
    if (mesh == nullptr || mesh->mFaces == nullptr || mesh->mNumFaces == 0) continue;
    unsigned* corners = mesh->mFaces[0].mIndices;
    // Each face would release its own corners: none are its own.
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) mesh->mFaces[f].mIndices = nullptr;
    delete[] corners;
  }
  delete scene;
}

CgltfScene ReadGltfWithCgltf(const std::filesystem::path& model, std::string_view bytes) {
  NamedFiles files{ModelFolderIO(model, std::string()), {}};
  cgltf_options options{};
  options.memory.alloc_func = Allocate;
  options.memory.free_func = Free;
  options.file.read = ReadNamedFile;
  options.file.release = ReleaseNamedFile;
  options.file.user_data = &files;
  // Binary or text by the file's extension, as Assimp tells them.
  options.type = talvorin::LowerExtension(model) == ".glb" ? cgltf_file_type_glb : cgltf_file_type_gltf;
  DataOwner owner;
  if (cgltf_parse(&options, bytes.data(), bytes.size(), &owner.data) != cgltf_result_success) return nullptr;
  // Before any buffer is read: one without a name is only the binary chunk of a .glb, which cgltf
  // takes on loading; data URIs, and names with escapes, are decoded by each reader its own way;
  // a buffer of no length cgltf would read whole.
  for (cgltf_size k = 0; k < owner.data->buffers_count; ++k) {
    const cgltf_buffer& buffer = owner.data->buffers[k];
    const bool binaryChunk = k == 0 && owner.data->bin != nullptr;
    if ((buffer.uri == nullptr && !binaryChunk) || buffer.size == 0 || StartsWith(buffer.uri, "data:") ||
        (buffer.uri != nullptr && std::strchr(buffer.uri, '%') != nullptr)) {
      return nullptr;
    }
  }
  const std::string path = talvorin::Utf8FromPath(model);
  if (cgltf_load_buffers(&options, owner.data, path.c_str()) != cgltf_result_success) return nullptr;
  if (!ValidatesSafely(*owner.data) || cgltf_validate(owner.data) != cgltf_result_success) return nullptr;
  return SceneMaker(*owner.data).Make();
}

}  // namespace substitute
