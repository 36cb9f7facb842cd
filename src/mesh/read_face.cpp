// Face reading: one tessellation, the mirror test, and the appearance of each side.
#include <vector>

#include "traversal/int32_wrap.h"
#include "traversal/narrow.h"
#include "traversal/skp_exporter.h"

namespace talvorin {
namespace {

struct Appearance {
  SUMaterialRef material = SU_INVALID;
  SUTextureRef texture = SU_INVALID;
  SUColor color{255, 255, 255, 255};
};

// Texture and colour of a material, each left as it was when the material does not give it.
void ReadMaterial(const SUMaterialRef& material, Appearance& appearance) {
  appearance.material = material;
  SUMaterialGetTexture(material, &appearance.texture);
  SUMaterialGetColor(material, &appearance.color);
}

SUPoint3D CrossProduct(const SUPoint3D& a, const SUPoint3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// U . W summed as (U.y W.y + U.x W.x) + U.z W.z.
double Dot(const SUPoint3D& u, const SUPoint3D& w) { return (u.y * w.y + u.x * w.x) + u.z * w.z; }

// True when the transform's axes form a left-handed frame. NaN and -0 products do not count.
bool Mirrors(const SUTransformation& transform) {
  const double* m = transform.values;
  const SUPoint3D x = SKPExporter::normalize({m[0], m[1], m[2]});
  const SUPoint3D y = SKPExporter::normalize({m[4], m[5], m[6]});
  const SUPoint3D z = SKPExporter::normalize({m[8], m[9], m[10]});
  const double p1 = Dot(CrossProduct(y, z), x);
  const double p2 = Dot(CrossProduct(z, x), y);
  const double p3 = Dot(CrossProduct(x, y), z);
  return Single(p1) < 0.0 || Single(p2) < 0.0 || Single(p3) < 0.0;
}

}  // namespace

void SKPExporter::ReadFace(const SUFaceRef& face, const SUMaterialRef& groupMaterial,
                           const SUTransformation& transform) {
  bool hidden = false;
  SUDrawingElementGetHidden(SUFaceToDrawingElement(face), &hidden);
  if (hidden) return;

  // Tessellation, shared by both sides.
  size_t capacity = 0;
  SUFaceGetNumVertices(face, &capacity);
  SUMeshHelperRef helper = SU_INVALID;
  SUMeshHelperCreate(&helper, face);
  size_t triangleCount = 0;
  SUMeshHelperGetNumTriangles(helper, &triangleCount);
  // Reused from face to face: both sides only read them.
  std::vector<size_t>& indices = faceIndices_;
  indices.assign(triangleCount * 3, 0);
  size_t got = 0;
  SUMeshHelperGetVertexIndices(helper, indices.size(), indices.data(), &got);
  std::vector<SUPoint3D>& vertices = faceVertices_;
  vertices.assign(capacity, SUPoint3D{0, 0, 0});
  size_t vertexCount = 0;
  SUMeshHelperGetVertices(helper, capacity, vertices.data(), &vertexCount);
  std::vector<SUVector3D>& normals = faceNormals_;
  normals.assign(vertexCount, SUVector3D{0, 0, 0});
  SUMeshHelperGetNormals(helper, vertexCount, normals.data(), &got);
  SUMeshHelperRelease(&helper);

  const bool mirrored = Mirrors(transform);

  Appearance group;
  group.material = groupMaterial;
  if (SUIsValid(groupMaterial)) ReadMaterial(groupMaterial, group);

  Appearance front;
  Appearance back;
  SUMaterialRef material = SU_INVALID;
  if (SUFaceGetFrontMaterial(face, &material) == SU_ERROR_NONE) ReadMaterial(material, front);
  material = SU_INVALID;
  if (SUFaceGetBackMaterial(face, &material) == SU_ERROR_NONE) ReadMaterial(material, back);

  bool frontAffine = false;
  bool backAffine = false;
  SUFaceIsFrontMaterialAffine(face, &frontAffine);
  SUFaceIsBackMaterialAffine(face, &backAffine);
  bool usingParentMaterial = false;
  if (!frontAffine && !backAffine) {
    front = group;
    back = group;
    usingParentMaterial = true;
  } else if (!frontAffine) {
    front = back;
  } else if (!backAffine) {
    back = front;
  }
  if (mirrored) std::swap(front, back);

  // The counts go on as 32-bit values (their low 32 bits).
  const std::int32_t vertCount = Low32(vertexCount);
  const std::int32_t triCount = Low32(triangleCount);
  CreateMesh(face, front.material, front.texture, front.color, transform, vertCount, triCount, vertices, normals,
             indices, /*reverse=*/true, mirrored, usingParentMaterial);
  CreateMesh(face, back.material, back.texture, back.color, transform, vertCount, triCount, vertices, normals, indices,
             /*reverse=*/false, mirrored, usingParentMaterial);
}

}  // namespace talvorin
