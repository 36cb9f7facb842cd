#include "modelfile/gltf_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/files/read_file.h"
#include "base/text/text.h"
#include "base/numbers/little_endian.h"
#include "modelfile/model_check.h"
#include "modelfile/tal_binary_model.h"

namespace talvorin {
namespace {

using nlohmann::json;

constexpr std::uint32_t kArrayBuffer = 34962;
constexpr std::uint32_t kElementArrayBuffer = 34963;
constexpr std::uint32_t kFloat = 5126;
constexpr std::uint32_t kUnsignedInt = 5125;

// The binary chunk, with the buffer views that cut it up.
class Binary {
 public:
  // Appends `size` bytes from `data` as a view (4-byte aligned); returns its index.
  std::size_t View(const void* data, std::size_t size, std::uint32_t target, json& views) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    json view = {{"buffer", 0}, {"byteOffset", bytes_.size()}, {"byteLength", size}};
    if (target != 0) view["target"] = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    views.push_back(std::move(view));
    return views.size() - 1;
  }
  std::vector<unsigned char>& Bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

std::vector<unsigned char> LittleEndianFloats(const std::vector<float>& values) {
  std::vector<unsigned char> out(4 * values.size());
  for (std::size_t k = 0; k < values.size(); ++k) le::PutF32(&out[4 * k], values[k]);
  return out;
}

std::vector<unsigned char> LittleEndianIndices(const std::vector<std::uint32_t>& values) {
  std::vector<unsigned char> out(4 * values.size());
  for (std::size_t k = 0; k < values.size(); ++k) le::PutU32(&out[4 * k], values[k]);
  return out;
}

float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The vertices' normals, each turned to the side its triangles show. A triangle (a, b, c) of the
// model file shows the side where a, b, c run clockwise; its geometric normal for that side is
// (c - a) x (b - a). The triangles at a vertex vote with that normal's length, their doubled area:
// a sliver whose corners lie on a line (clipping leaves such triangles where a loop has a corner on
// a straight edge) turns either way by rounding, and must not decide for the whole face.
std::vector<Vector3> ShownNormals(const MeshData& mesh) {
  std::vector<Vector3> normals;
  normals.reserve(mesh.vertices.size());
  for (const Vertex& v : mesh.vertices) normals.push_back(v.normal);
  std::vector<double> vote(mesh.vertices.size(), 0.0);
  for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
    const Vector3& a = mesh.vertices[static_cast<std::size_t>(mesh.indices[k])].position;
    const Vector3& b = mesh.vertices[static_cast<std::size_t>(mesh.indices[k + 1])].position;
    const Vector3& c = mesh.vertices[static_cast<std::size_t>(mesh.indices[k + 2])].position;
    const double ux = c.x - a.x, uy = c.y - a.y, uz = c.z - a.z;
    const double vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    const double gx = uy * vz - uz * vy, gy = uz * vx - ux * vz, gz = ux * vy - uy * vx;
    for (std::size_t j = 0; j < 3; ++j) {
      const auto index = static_cast<std::size_t>(mesh.indices[k + j]);
      const Vector3& n = mesh.vertices[index].normal;
      vote[index] += gx * n.x + gy * n.y + gz * n.z;
    }
  }
  for (std::size_t i = 0; i < normals.size(); ++i) {
    if (vote[i] < 0) normals[i] = {-normals[i].x, -normals[i].y, -normals[i].z};
  }
  return normals;
}

// True when every index names one of the record's vertices.
bool IndicesInRange(const MeshData& mesh) {
  return std::all_of(mesh.indices.begin(), mesh.indices.end(), [&](std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < mesh.vertices.size();
  });
}

// Whether `path` itself (not what it points to) is a symbolic link. A folder named with a
// trailing separator is looked at without it.
bool IsLink(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path itself = path.has_filename() ? path : path.parent_path();
  return std::filesystem::is_symlink(std::filesystem::symlink_status(itself, ec));
}

}  // namespace

GltfExport ExportGlb(const BinaryModel& model, const std::filesystem::path& imagesFolder,
                     const std::filesystem::path& glbFile) {
  GltfExport result;
  json gltf = {{"asset", {{"version", "2.0"}, {"generator", "talt-info"}}}, {"scene", 0}};
  json views = json::array(), accessors = json::array(), meshes = json::array(), materials = json::array(),
       nodes = json::array(), images = json::array(), textures = json::array();
  Binary binary;
  std::map<std::u16string, std::size_t> textureIndex;  // texture name -> glTF texture
  json children = json::array();

  for (std::size_t r = 0; r < model.meshes.size(); ++r) {
    const MeshData& mesh = *model.meshes[r];
    if (mesh.vertices.empty() || mesh.indices.size() < 3) continue;
    if (!IndicesInRange(mesh)) {
      result.warnings.push_back("mesh " + std::to_string(r) + " left out: an index is outside its vertices");
      continue;
    }
    std::vector<float> positions, normals, uvs;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const std::vector<Vector3> shown = ShownNormals(mesh);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
      const Vertex& v = mesh.vertices[i];
      const float p[3] = {v.position.x, v.position.y, v.position.z};
      for (int k = 0; k < 3; ++k) {
        positions.push_back(p[k]);
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
      const Vector3& n = shown[i];
      const double length = std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y +
                                      static_cast<double>(n.z) * n.z);
      const bool unit = std::isfinite(length) && length > 0;
      normals.push_back(unit ? static_cast<float>(n.x / length) : 0.0f);
      normals.push_back(unit ? static_cast<float>(n.y / length) : 0.0f);
      normals.push_back(unit ? static_cast<float>(n.z / length) : 1.0f);
      // The file's v is the source's -t; with glTF's repeating sampler (v down from the image's
      // top) that samples the picture the same way round as the source.
      uvs.push_back(v.uv.x);
      uvs.push_back(v.uv.y);
    }
    std::vector<std::uint32_t> indices;
    for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
      indices.push_back(static_cast<std::uint32_t>(mesh.indices[k]));
      indices.push_back(static_cast<std::uint32_t>(mesh.indices[k + 2]));
      indices.push_back(static_cast<std::uint32_t>(mesh.indices[k + 1]));
    }
    const std::size_t count = mesh.vertices.size();
    const auto accessor = [&](const std::vector<unsigned char>& bytes, std::uint32_t target, std::uint32_t type,
                              std::size_t n, const char* shape) {
      json a = {{"bufferView", binary.View(bytes.data(), bytes.size(), target, views)},
                {"componentType", type},
                {"count", n},
                {"type", shape}};
      accessors.push_back(std::move(a));
      return accessors.size() - 1;
    };
    const std::size_t position = accessor(LittleEndianFloats(positions), kArrayBuffer, kFloat, count, "VEC3");
    accessors[position]["min"] = {lo[0], lo[1], lo[2]};
    accessors[position]["max"] = {hi[0], hi[1], hi[2]};
    const std::size_t normal = accessor(LittleEndianFloats(normals), kArrayBuffer, kFloat, count, "VEC3");
    const std::size_t uv = accessor(LittleEndianFloats(uvs), kArrayBuffer, kFloat, count, "VEC2");
    const std::size_t index =
        accessor(LittleEndianIndices(indices), kElementArrayBuffer, kUnsignedInt, indices.size(), "SCALAR");

    json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
    const std::u16string textureName(TextOf(mesh.textureName));
    if (!textureName.empty()) {
      auto it = textureIndex.find(textureName);
      if (it == textureIndex.end()) {
        // Only a file directly inside the images folder: a name with a path in it could embed
        // any file of the machine into the export.
        // Nor one reached through a link, of the file or of the folder: it could point anywhere.
        const std::filesystem::path imageFile = imagesFolder / NativePath(textureName);
        const bool plain = IsPlainFileName(textureName);
        const bool linked = plain && (IsLink(imageFile) || IsLink(imagesFolder));
        const auto bytes = plain && !linked ? ReadRegularFile(imageFile) : std::nullopt;
        if (!plain) {
          result.warnings.push_back("texture name \"" + Utf8FromUtf16(textureName) +
                                    "\" is not a plain file name; left out");
          textureIndex.emplace(textureName, SIZE_MAX);
        } else if (linked) {
          result.warnings.push_back("texture " + Utf8FromPath(imageFile) + " is reached through a link; left out");
          textureIndex.emplace(textureName, SIZE_MAX);
        } else if (bytes) {
          images.push_back({{"bufferView", binary.View(bytes->data(), bytes->size(), 0, views)},
                            {"mimeType", "image/jpeg"}});
          textures.push_back({{"source", images.size() - 1}});
          it = textureIndex.emplace(textureName, textures.size() - 1).first;
        } else {
          result.warnings.push_back("texture " + Utf8FromPath(imageFile) + " cannot be read; left out");
          textureIndex.emplace(textureName, SIZE_MAX);
        }
      }
      if (it != textureIndex.end() && it->second != SIZE_MAX) pbr["baseColorTexture"] = {{"index", it->second}};
      pbr["baseColorFactor"] = {1.0, 1.0, 1.0, 1.0};  // a textured record's colour is 255 white
    } else {
      pbr["baseColorFactor"] = {Clamp01(mesh.color.x), Clamp01(mesh.color.y), Clamp01(mesh.color.z), 1.0};
    }
    materials.push_back({{"name", "mesh " + std::to_string(r)}, {"pbrMetallicRoughness", pbr}});
    meshes.push_back({{"name", "mesh " + std::to_string(r)},
                      {"primitives",
                       {{{"attributes", {{"POSITION", position}, {"NORMAL", normal}, {"TEXCOORD_0", uv}}},
                         {"indices", index},
                         {"material", materials.size() - 1}}}}});
    nodes.push_back({{"mesh", meshes.size() - 1}});
    children.push_back(nodes.size() - 1);
  }

  // The root turns the model's z up into glTF's y up (-90 degrees about x) and its units into
  // glTF's metres: the model file has 0.254 units to the inch, so a unit is a decimetre.
  const double half = std::sqrt(0.5);
  nodes.push_back({{"name", "model"}, {"rotation", {-half, 0.0, 0.0, half}}, {"scale", {0.1, 0.1, 0.1}}});
  if (!children.empty()) nodes.back()["children"] = children;
  gltf["scenes"] = {{{"nodes", {nodes.size() - 1}}}};
  gltf["nodes"] = nodes;
  if (!meshes.empty()) {
    gltf["meshes"] = meshes;
    gltf["materials"] = materials;
    gltf["accessors"] = accessors;
    gltf["bufferViews"] = views;
  }
  if (!images.empty()) {
    gltf["images"] = images;
    gltf["textures"] = textures;
    gltf["samplers"] = {json::object()};
    for (auto& texture : gltf["textures"]) texture["sampler"] = 0;
  }
  std::vector<unsigned char>& bin = binary.Bytes();
  while (bin.size() % 4 != 0) bin.push_back(0);
  if (!bin.empty()) gltf["buffers"] = {{{"byteLength", bin.size()}}};

  std::string text = gltf.dump();
  while (text.size() % 4 != 0) text.push_back(' ');
  const std::size_t total = 12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size());
  unsigned char header[12 + 8];
  le::PutU32(&header[0], 0x46546C67);  // "glTF"
  le::PutU32(&header[4], 2);
  le::PutU32(&header[8], static_cast<std::uint32_t>(total));
  le::PutU32(&header[12], static_cast<std::uint32_t>(text.size()));
  le::PutU32(&header[16], 0x4E4F534A);  // "JSON"
  unsigned char binHeader[8];
  le::PutU32(&binHeader[0], static_cast<std::uint32_t>(bin.size()));
  le::PutU32(&binHeader[4], 0x004E4942);  // "BIN"

  // The chunks go to the file as they are, without a copy of the whole.
  const SaveError saved = WriteFileReplacing(glbFile, [&](std::ostream& out) {
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!bin.empty()) {
      out.write(reinterpret_cast<const char*>(binHeader), sizeof binHeader);
      out.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
    }
  });
  if (saved != SaveError::None) {
    result.error = "cannot write " + Utf8FromPath(glbFile);
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace talvorin
