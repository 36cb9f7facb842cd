// Mesh building: one side of a face becomes vertices and triangles in output coordinates, which
// either grow the record that has the side's texture name and colour or start a new record.
//
// A side never gets a record of its own: its geometry goes straight to the end of the record it
// joins or starts, exactly as if a record had been made and appended. Most sides merge, and a
// record carries 10 KiB of text fields, so this saves building and freeing one per side. The
// positions and normals are placed once per face and shared by both sides.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numbers/int32_wrap.h"
#include "base/numbers/narrow.h"
#include "mesh/face_converter.h"
#include "mesh/transform_math.h"

namespace talvorin {
namespace {

Vector3 ToVector3(const SUPoint3D& p) { return {NarrowToFloat(p.x), NarrowToFloat(p.y), NarrowToFloat(p.z)}; }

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
  PlaceVertices(transform, vertCount, vertices, normals);
  if (!PlacedAreFinite() || !SideUv(face, texture, reverse, mirrored, usingParentMaterial, frontUv_)) {
    ++nonFiniteFaces;
    return;
  }
  FileSide(material, texture, color, vertCount, triCount, indices, reverse, frontUv_);
}

void FaceConverter::PlaceVertices(const SUTransformation& transform, std::int32_t vertCount,
                                  const std::vector<SUPoint3D>& vertices, const std::vector<SUVector3D>& normals) {
  const std::size_t count = vertCount > 0 ? static_cast<std::size_t>(vertCount) : 0;
  // Normals go through the transform's linear part: the transform without its translation.
  SUTransformation normalTransform = transform;
  normalTransform.values[12] = normalTransform.values[13] = normalTransform.values[14] = 0.0;

  std::vector<Vertex>& placed = placedVertices_;
  placed.resize(count);
  Vertex* const out = placed.data();
  const SUPoint3D* const in = vertices.data();
  const SUVector3D* const inNormals = normals.data();
  // Whether every position and normal is finite, told as they are placed (PlacedAreFinite).
  bool finite = true;
  const auto isFinite = [](const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  for (std::size_t i = 0; i < count; ++i) {
    Vertex& v = out[i];
    SUPoint3D position = in[i];
    Expect(SUPoint3DTransform(&transform, &position));
    v.position = ToVector3(position);
    v.auxiliary = {};
    v.uv = {};
    finite = finite && isFinite(v.position);

    // A planar face gives every vertex the same normal: the bits of the one before are reused.
    const SUVector3D& n = inNormals[i];
    if (i > 0 && std::memcmp(&n, &inNormals[i - 1], sizeof n) == 0) {
      v.normal = out[i - 1].normal;
      continue;
    }
    SUPoint3D normal = normalize({n.x, n.y, n.z});
    Expect(SUPoint3DTransform(&normalTransform, &normal));
    v.normal = ToVector3(normalize(normal));
    finite = finite && isFinite(v.normal);
  }
  placedAreFinite_ = finite;
}

MeshData& FaceConverter::RecordFor(const SUMaterialRef& material, const SUTextureRef& texture, SUColor color,
                                   bool& isNew) {
  // Faces come in runs of one appearance: the same material, texture and colour always lead to
  // the same record, so the last side's is kept and most sides look nothing up.
  if (lastRecord_ != nullptr && material.ptr == lastMaterial_.ptr && texture.ptr == lastTexture_.ptr &&
      std::memcmp(&color, &lastColor_, sizeof color) == 0) {
    isNew = false;
    return *lastRecord_;
  }
  MeshData& record = FindRecord(material, texture, color, isNew);
  lastRecord_ = &record;
  lastMaterial_ = material;
  lastTexture_ = texture;
  lastColor_ = color;
  return record;
}

MeshData& FaceConverter::FindRecord(const SUMaterialRef& material, const SUTextureRef& texture, SUColor color,
                                    bool& isNew) {
  // Appearance: a textured side is white at full scale (255, not 1) and named by its texture file.
  // A side whose image could not be written is converted untextured, in its material's colour: a
  // record must never name a file that is not there.
  Vector3 meshColor{NarrowToFloat(color.red / 255.0), NarrowToFloat(color.green / 255.0),
                    NarrowToFloat(color.blue / 255.0)};
  std::u16string_view textureName;  // as given; the key is the text its field holds
  if (SUIsValid(texture)) {
    std::int32_t id = 0;
    Expect(SUEntityGetID(SUMaterialToEntity(material), &id));
    const std::size_t failures = textureFailures.size();
    const TextureHolder& exported = ExportTexture(id, texture);
    if (textureFailures.size() > failures) textureFailures.back().material = MaterialName(material);
    if (exported.written) {
      textureName = exported.fileName;
      meshColor = {255.0f, 255.0f, 255.0f};
    }
  }

  // The record with the same key, or a new one at the end.
  const std::optional<MeshKeyView> key = KeyOf(FieldText(textureName), meshColor);
  if (key) {
    const auto it = meshIndex_.find(*key);
    if (it != meshIndex_.end()) {
      isNew = false;
      return *meshes_[it->second];
    }
    meshIndex_.emplace(MeshKey(*key), meshes_.size());
  }
  auto mesh = std::make_unique<MeshData>();
  for (std::size_t k = 0; k < mesh->matrix.size(); ++k) mesh->matrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  mesh->color = meshColor;
  mesh->textureName = MakeTextField(textureName);
  mesh->materialFactor = 1.0f;
  meshes_.push_back(std::move(mesh));
  isNew = true;
  return *meshes_.back();
}

bool FaceConverter::SideUv(const SUFaceRef& face, const SUTextureRef& texture, bool reverse, bool mirrored,
                           bool usingParentMaterial, std::vector<Vector2>& uv) {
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
  stq.assign(placedVertices_.size(), SUPoint3D{0, 0, 0});
  ReadStq(face, /*front=*/reverse != mirrored, stq);
  uv.resize(stq.size());
  bool finite = true;
  for (std::size_t i = 0; i < stq.size(); ++i) {
    const SUPoint3D& c = stq[i];
    uv[i] = {NarrowToFloat((c.x / c.z) * sScale), NarrowToFloat(-(c.y / c.z) * tScale)};
    finite = finite && std::isfinite(uv[i].x) && std::isfinite(uv[i].y);
  }
  return finite;
}

void FaceConverter::FileSide(const SUMaterialRef& material, const SUTextureRef& texture, SUColor color,
                             std::int32_t vertCount, std::int32_t triCount, const std::vector<std::size_t>& indices,
                             bool reverse, const std::vector<Vector2>& uv) {
  const std::size_t count = vertCount > 0 ? static_cast<std::size_t>(vertCount) : 0;
  const std::size_t indexCount = triCount > 0 ? 3 * static_cast<std::size_t>(triCount) : 0;
  bool isNew = false;
  MeshData& dest = RecordFor(material, texture, color, isNew);

  // The side's vertices and triangles go straight to the end of its record. A merged side's
  // indices count from the vertices already there; the front side's corners are reversed.
  const std::int32_t offset = isNew ? 0 : dest.vertexCount;
  const Vertex* const placed = placedVertices_.data();
  const Vector2* const sideUv = uv.data();
  dest.vertices.AppendMade(count, [placed, sideUv](std::size_t i) {
    Vertex v = placed[i];
    v.uv = sideUv[i];
    return v;
  });
  // Corner k of a triangle is taken from corner k, or, reversed, from corner (3 - k) % 3.
  const std::size_t* const corners = indices.data();
  const std::size_t second = reverse ? 2 : 1;
  const std::size_t third = reverse ? 1 : 2;
  dest.indices.AppendMade(indexCount, [corners, second, third, offset](std::size_t k) {
    const std::size_t within = k % 3;
    const std::size_t corner = k - within + (within == 0 ? 0 : within == 1 ? second : third);
    return WrappingAdd(Low32(corners[corner]), offset);
  });
  if (isNew) {
    dest.vertexCount = vertCount;
    dest.indexCount = static_cast<std::int32_t>(indexCount);
  } else {
    dest.vertexCount = WrappingAdd(dest.vertexCount, Low32(count));
    dest.indexCount = WrappingAdd(dest.indexCount, Low32(indexCount));
  }
}

void FaceConverter::AppendMesh(MeshData& dest, MeshData& mesh) {
  const auto vertexCount = static_cast<std::size_t>(std::max(mesh.vertexCount, 0));
  const auto indexCount = static_cast<std::size_t>(std::max(mesh.indexCount, 0));
  // The appended record's indices are offset in place, then copied as they are.
  for (std::size_t k = 0; k < indexCount; ++k) mesh.indices[k] = WrappingAdd(mesh.indices[k], dest.vertexCount);
  dest.vertices.AppendMade(vertexCount, [&](std::size_t i) { return mesh.vertices[i]; });
  dest.indices.AppendMade(indexCount, [&](std::size_t k) { return mesh.indices[k]; });
  dest.indexCount = WrappingAdd(dest.indexCount, Low32(indexCount));
  dest.vertexCount = WrappingAdd(dest.vertexCount, Low32(vertexCount));
}

}  // namespace talvorin
