// Mesh building: one side of a face becomes a record in output coordinates, then merges into the
// record that has its texture name and colour, or starts a new one.
#include <algorithm>

#include "traversal/narrow.h"
#include "traversal/skp_exporter.h"

namespace talvorin {
namespace {

Vector3 ToVector3(const SUPoint3D& p) { return {NarrowToFloat(p.x), NarrowToFloat(p.y), NarrowToFloat(p.z)}; }

// The side's texture coordinates: a second tessellation, with a texture writer, delivers them in
// the vertex order of the first.
std::vector<SUPoint3D> ReadStq(const SUFaceRef& face, std::size_t vertCount, bool front) {
  std::vector<SUPoint3D> stq(vertCount);
  SUTextureWriterRef writer = SU_INVALID;
  SUTextureWriterCreate(&writer);
  SUMeshHelperRef helper = SU_INVALID;
  SUMeshHelperCreateWithTextureWriter(&helper, face, writer);
  size_t got = 0;
  if (front) {
    SUMeshHelperGetFrontSTQCoords(helper, vertCount, stq.data(), &got);
  } else {
    SUMeshHelperGetBackSTQCoords(helper, vertCount, stq.data(), &got);
  }
  SUMeshHelperRelease(&helper);
  SUTextureWriterRelease(&writer);
  return stq;
}

}  // namespace

void SKPExporter::CreateMesh(const SUFaceRef& face, const SUMaterialRef& material, const SUTextureRef& texture,
                             SUColor color, const SUTransformation& transform, std::int32_t vertCount,
                             std::int32_t triCount, const std::vector<SUPoint3D>& vertices,
                             const std::vector<SUVector3D>& normals, const std::vector<std::size_t>& indices,
                             bool reverse, bool mirrored, bool usingParentMaterial) {
  auto mesh = std::make_unique<MeshData>();
  const std::size_t count = vertCount > 0 ? static_cast<std::size_t>(vertCount) : 0;

  // Normals go through the transform's linear part: the transform without its translation.
  SUTransformation normalTransform = transform;
  normalTransform.values[12] = normalTransform.values[13] = normalTransform.values[14] = 0.0;

  for (std::size_t k = 0; k < mesh->matrix.size(); ++k) mesh->matrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  mesh->color = {NarrowToFloat(color.red / 255.0), NarrowToFloat(color.green / 255.0),
                 NarrowToFloat(color.blue / 255.0)};
  mesh->materialFactor = 1.0f;

  if (SUIsValid(texture)) {
    std::int32_t id = 0;
    SUEntityGetID(SUMaterialToEntity(material), &id);
    mesh->textureName = MakeTextField(GetTextureFilename(id, texture));
    mesh->color = {255.0f, 255.0f, 255.0f};
  }

  mesh->vertices.resize(count);
  mesh->vertexCount = vertCount;
  const std::size_t indexCount = triCount > 0 ? 3 * static_cast<std::size_t>(triCount) : 0;
  mesh->indexCount = static_cast<std::int32_t>(indexCount);
  mesh->indices.resize(indexCount);
  for (std::size_t k = 0; k + 2 < indexCount; k += 3) {
    const auto a = static_cast<std::int32_t>(static_cast<std::uint32_t>(indices[k]));
    const auto b = static_cast<std::int32_t>(static_cast<std::uint32_t>(indices[k + 1]));
    const auto c = static_cast<std::int32_t>(static_cast<std::uint32_t>(indices[k + 2]));
    mesh->indices[k] = a;
    mesh->indices[k + 1] = reverse ? c : b;
    mesh->indices[k + 2] = reverse ? b : c;
  }

  double sScale = 1.0;
  double tScale = 1.0;
  if (usingParentMaterial) {
    size_t width = 0;
    size_t height = 0;
    SUTextureGetDimensions(texture, &width, &height, &sScale, &tScale);
  }

  // Each side reads its own coordinates; a mirroring transform exchanges them.
  const std::vector<SUPoint3D> stq = ReadStq(face, count, /*front=*/reverse != mirrored);

  for (std::size_t i = 0; i < count; ++i) {
    Vertex& v = mesh->vertices[i];
    SUPoint3D position = vertices[i];
    SUPoint3DTransform(&transform, &position);
    v.position = ToVector3(position);

    const SUVector3D& n = normals[i];
    SUPoint3D normal = normalize({n.x, n.y, n.z});
    SUPoint3DTransform(&normalTransform, &normal);
    v.normal = ToVector3(normalize(normal));

    const SUPoint3D& c = stq[i];
    v.uv = {NarrowToFloat((c.x / c.z) * sScale), NarrowToFloat(-(c.y / c.z) * tScale)};
  }

  // File the record: grow the record with the same key, or add this one at the end.
  const std::optional<MeshKey> key = KeyOf(*mesh);
  if (key) {
    const auto it = meshIndex_.find(*key);
    if (it != meshIndex_.end()) {
      AppendMesh(*meshes[it->second], *mesh);
      return;  // the merged record is destroyed here
    }
    meshIndex_.emplace(*key, meshes.size());
  }
  meshes.push_back(std::move(mesh));
}

void SKPExporter::AppendMesh(MeshData& dest, MeshData& mesh) {
  const auto vertexCount = static_cast<std::size_t>(std::max(mesh.vertexCount, 0));
  const auto indexCount = static_cast<std::size_t>(std::max(mesh.indexCount, 0));
  for (std::size_t k = 0; k < indexCount; ++k) {
    mesh.indices[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mesh.indices[k]) +
                                                static_cast<std::uint32_t>(dest.vertexCount));
  }
  dest.vertices.insert(dest.vertices.end(), mesh.vertices.begin(),
                       mesh.vertices.begin() + static_cast<std::ptrdiff_t>(vertexCount));
  dest.indices.insert(dest.indices.end(), mesh.indices.begin(),
                      mesh.indices.begin() + static_cast<std::ptrdiff_t>(indexCount));
  dest.indexCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(dest.indexCount) +
                                              static_cast<std::uint32_t>(mesh.indexCount));
  dest.vertexCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(dest.vertexCount) +
                                               static_cast<std::uint32_t>(mesh.vertexCount));
}

}  // namespace talvorin
