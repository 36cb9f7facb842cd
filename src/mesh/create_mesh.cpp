// Mesh building: one side of a face becomes vertices and triangles in output coordinates, which
// either grow the record that has the side's texture name and colour or start a new record.
//
// A side that merges never gets a record of its own: its geometry goes straight into the record
// it joins, exactly as if a record had been made and appended. Most sides merge, and a record
// carries 10 KiB of text fields, so this saves building and freeing one per side.
#include <algorithm>
#include <span>

#include "base/int32_wrap.h"
#include "base/narrow.h"
#include "mesh/face_converter.h"
#include "mesh/transform_math.h"

namespace talvorin {
namespace {

Vector3 ToVector3(const SUPoint3D& p) { return {NarrowToFloat(p.x), NarrowToFloat(p.y), NarrowToFloat(p.z)}; }

// Appends vertices and indices to `dest`, each index plus `offset`, and grows its counts.
void AppendGeometry(MeshData& dest, std::span<const Vertex> vertices, std::span<const std::int32_t> indices,
                    std::int32_t offset) {
  dest.vertices.insert(dest.vertices.end(), vertices.begin(), vertices.end());
  const std::size_t start = dest.indices.size();
  dest.indices.resize(start + indices.size());
  std::int32_t* out = dest.indices.data() + start;
  for (std::size_t k = 0; k < indices.size(); ++k) out[k] = WrappingAdd(indices[k], offset);
  dest.indexCount = WrappingAdd(dest.indexCount, Low32(indices.size()));
  dest.vertexCount = WrappingAdd(dest.vertexCount, Low32(vertices.size()));
}

}  // namespace

FaceConverter::FaceConverter(std::vector<std::unique_ptr<MeshData>>& meshes,
                             std::vector<std::unique_ptr<TextureHolder>>& textures, const std::u16string& modelName,
                             const std::u16string& imagesFolder)
    : meshes_(meshes), textures_(textures), modelName_(modelName), imagesFolder_(imagesFolder) {}

// The side's texture coordinates: a second tessellation, with a texture writer, delivers them in
// the vertex order of the first.
void FaceConverter::ReadStq(const SUFaceRef& face, bool front, std::vector<SUPoint3D>& stq) {
  SUTextureWriterRef writer = SU_INVALID;
  Expect(SUTextureWriterCreate(&writer));
  SUMeshHelperRef helper = SU_INVALID;
  Expect(SUMeshHelperCreateWithTextureWriter(&helper, face, writer));
  size_t got = 0;
  if (front) {
    Expect(SUMeshHelperGetFrontSTQCoords(helper, stq.size(), stq.data(), &got));
  } else {
    Expect(SUMeshHelperGetBackSTQCoords(helper, stq.size(), stq.data(), &got));
  }
  // Dropped: nothing is left to do about a helper or writer that cannot be released.
  (void)SUMeshHelperRelease(&helper);
  (void)SUTextureWriterRelease(&writer);
}

void FaceConverter::CreateMesh(const SUFaceRef& face, const SUMaterialRef& material, const SUTextureRef& texture,
                               SUColor color, const SUTransformation& transform, std::int32_t vertCount,
                               std::int32_t triCount, const std::vector<SUPoint3D>& vertices,
                               const std::vector<SUVector3D>& normals, const std::vector<std::size_t>& indices,
                               bool reverse, bool mirrored, bool usingParentMaterial) {
  const std::size_t count = vertCount > 0 ? static_cast<std::size_t>(vertCount) : 0;
  const std::size_t indexCount = triCount > 0 ? 3 * static_cast<std::size_t>(triCount) : 0;

  // Appearance: a textured side is white at full scale (255, not 1) and named by its texture file.
  Vector3 meshColor{NarrowToFloat(color.red / 255.0), NarrowToFloat(color.green / 255.0),
                    NarrowToFloat(color.blue / 255.0)};
  TextField textureName{};
  if (SUIsValid(texture)) {
    std::int32_t id = 0;
    Expect(SUEntityGetID(SUMaterialToEntity(material), &id));
    const std::size_t failures = textureFailures.size();
    textureName = MakeTextField(GetTextureFilename(id, texture));
    if (textureFailures.size() > failures) textureFailures.back().material = MaterialName(material);
    meshColor = {255.0f, 255.0f, 255.0f};
  }

  // Triangles: the front side's corners are reversed.
  std::vector<std::int32_t>& sideIndices = scratchIndices_;
  sideIndices.resize(indexCount);
  for (std::size_t k = 0; k + 2 < indexCount; k += 3) {
    const std::int32_t a = Low32(indices[k]);
    const std::int32_t b = Low32(indices[k + 1]);
    const std::int32_t c = Low32(indices[k + 2]);
    sideIndices[k] = a;
    sideIndices[k + 1] = reverse ? c : b;
    sideIndices[k + 2] = reverse ? b : c;
  }

  double sScale = 1.0;
  double tScale = 1.0;
  if (usingParentMaterial) {
    size_t width = 0;
    size_t height = 0;
    // Dropped: an untextured inherited material has no dimensions, and its scales stay 1.
    (void)SUTextureGetDimensions(texture, &width, &height, &sScale, &tScale);
  }

  // Each side reads its own coordinates; a mirroring transform exchanges them.
  std::vector<SUPoint3D>& stq = scratchStq_;
  stq.assign(count, SUPoint3D{0, 0, 0});
  ReadStq(face, /*front=*/reverse != mirrored, stq);

  // Normals go through the transform's linear part: the transform without its translation.
  SUTransformation normalTransform = transform;
  normalTransform.values[12] = normalTransform.values[13] = normalTransform.values[14] = 0.0;

  std::vector<Vertex>& sideVertices = scratchVertices_;
  sideVertices.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    Vertex& v = sideVertices[i];
    SUPoint3D position = vertices[i];
    Expect(SUPoint3DTransform(&transform, &position));
    v.position = ToVector3(position);

    const SUVector3D& n = normals[i];
    SUPoint3D normal = normalize({n.x, n.y, n.z});
    Expect(SUPoint3DTransform(&normalTransform, &normal));
    v.normal = ToVector3(normalize(normal));

    v.auxiliary = {};
    const SUPoint3D& c = stq[i];
    v.uv = {NarrowToFloat((c.x / c.z) * sScale), NarrowToFloat(-(c.y / c.z) * tScale)};
  }

  // File the side: grow the record with the same key, or add a new record at the end.
  const std::optional<MeshKeyView> key = KeyOf(TextOf(textureName), meshColor);
  if (key) {
    const auto it = meshIndex_.find(*key);
    if (it != meshIndex_.end()) {
      MeshData& dest = *meshes_[it->second];
      AppendGeometry(dest, sideVertices, sideIndices, dest.vertexCount);
      return;
    }
    meshIndex_.emplace(MeshKey(*key), meshes_.size());
  }
  auto mesh = std::make_unique<MeshData>();
  for (std::size_t k = 0; k < mesh->matrix.size(); ++k) mesh->matrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  mesh->color = meshColor;
  mesh->textureName = textureName;
  mesh->materialFactor = 1.0f;
  mesh->vertices.assign(sideVertices.begin(), sideVertices.end());
  mesh->vertexCount = vertCount;
  mesh->indices.assign(sideIndices.begin(), sideIndices.end());
  mesh->indexCount = static_cast<std::int32_t>(indexCount);
  meshes_.push_back(std::move(mesh));
}

void FaceConverter::AppendMesh(MeshData& dest, MeshData& mesh) {
  const auto vertexCount = static_cast<std::size_t>(std::max(mesh.vertexCount, 0));
  const auto indexCount = static_cast<std::size_t>(std::max(mesh.indexCount, 0));
  // The appended record's indices are offset in place, then copied as they are.
  for (std::size_t k = 0; k < indexCount; ++k) mesh.indices[k] = WrappingAdd(mesh.indices[k], dest.vertexCount);
  AppendGeometry(dest, std::span<const Vertex>(mesh.vertices.data(), vertexCount),
                 std::span<const std::int32_t>(mesh.indices.data(), indexCount), 0);
}

}  // namespace talvorin
