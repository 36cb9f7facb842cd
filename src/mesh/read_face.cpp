// Face reading: one tessellation, the mirror test, and the appearance of each side.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/memory/memory_budget.h"
#include "base/numbers/int32_wrap.h"
#include "base/numbers/narrow.h"
#include "mesh/face_converter.h"
#include "mesh/transform_math.h"

namespace talvorin {
namespace {

struct Appearance {
  SUMaterialRef material = SU_INVALID;
  SUTextureRef texture = SU_INVALID;
  SUColor color{255, 255, 255, 255};
};


SUPoint3D CrossProduct(const SUPoint3D& a, const SUPoint3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// U . W summed as (U.y W.y + U.x W.x) + U.z W.z.
double Dot(const SUPoint3D& u, const SUPoint3D& w) { return (u.y * w.y + u.x * w.x) + u.z * w.z; }

// True when the transform's axes form a left-handed frame. NaN and -0 products do not count.
bool Mirrors(const SUTransformation& transform) {
  const double* m = transform.values;
  const SUPoint3D x = normalize({m[0], m[1], m[2]});
  const SUPoint3D y = normalize({m[4], m[5], m[6]});
  const SUPoint3D z = normalize({m[8], m[9], m[10]});
  const double p1 = Dot(CrossProduct(y, z), x);
  const double p2 = Dot(CrossProduct(z, x), y);
  const double p3 = Dot(CrossProduct(x, y), z);
  return Single(p1) < 0.0 || Single(p2) < 0.0 || Single(p3) < 0.0;
}

}  // namespace

bool ExpectCall(SUResult result, std::size_t& failures) {
  if (result == SU_ERROR_NONE) return true;
  if (result == SU_ERROR_UNKNOWN_EXCEPTION && BudgetRefusedOnThisThread()) throw std::bad_alloc();
  ++failures;
  return false;
}

bool FaceConverter::Expect(SUResult result) { return ExpectCall(result, unexpectedApiFailures); }

void FaceConverter::ReadFace(const SUFaceRef& face, const SUMaterialRef& groupMaterial,
                             const SUTransformation& transform) {
  // Texture and colour of a material, each left as it was when the material does not give it.
  const auto readMaterial = [this](const SUMaterialRef& material, Appearance& appearance) {
    appearance.material = material;
    // Dropped: an untextured material reports that it has no texture, which leaves it null.
    (void)SUMaterialGetTexture(material, &appearance.texture);
    Expect(SUMaterialGetColor(material, &appearance.color));
  };

  bool hidden = false;
  Expect(SUDrawingElementGetHidden(SUFaceToDrawingElement(face), &hidden));
  if (hidden) return;

  // Tessellation, shared by both sides. Each output keeps its preset when a call fails.
  size_t capacity = 0;
  Expect(SUFaceGetNumVertices(face, &capacity));
  SUMeshHelperRef helper = SU_INVALID;
  Expect(SUMeshHelperCreate(&helper, face));
  size_t triangleCount = 0;
  Expect(SUMeshHelperGetNumTriangles(helper, &triangleCount));
  // Reused from face to face: both sides only read them.
  std::vector<size_t>& indices = faceIndices_;
  indices.assign(triangleCount * 3, 0);
  // Nothing is fetched into an empty list: its data may be a null pointer, which the SDK refuses
  // (a degenerate face, whose corners lie on a line, has no triangles).
  size_t got = 0;
  if (!indices.empty()) Expect(SUMeshHelperGetVertexIndices(helper, indices.size(), indices.data(), &got));
  std::vector<SUPoint3D>& vertices = faceVertices_;
  vertices.assign(capacity, SUPoint3D{0, 0, 0});
  size_t vertexCount = 0;
  if (capacity > 0) Expect(SUMeshHelperGetVertices(helper, capacity, vertices.data(), &vertexCount));
  std::vector<SUVector3D>& normals = faceNormals_;
  normals.assign(vertexCount, SUVector3D{0, 0, 0});
  if (vertexCount > 0) Expect(SUMeshHelperGetNormals(helper, vertexCount, normals.data(), &got));
  // An SDK that hands out an index past the vertices it delivered answered wrongly: the face is
  // left out (its triangles would name vertices that do not exist) and counted as such.
  if (std::any_of(indices.begin(), indices.end(), [&](size_t index) { return index >= vertexCount; })) {
    ++unexpectedApiFailures;
    (void)SUMeshHelperRelease(&helper);
    return;
  }

  // The faces of one collection come with the same transform, so its test is kept.
  if (!mirrorTested_ || std::memcmp(&transform, &mirrorTestedTransform_, sizeof transform) != 0) {
    mirrorTestedTransform_ = transform;
    lastMirrored_ = Mirrors(transform);
    mirrorTested_ = true;
  }
  const bool mirrored = lastMirrored_;

  Appearance group;
  group.material = groupMaterial;
  if (SUIsValid(groupMaterial)) readMaterial(groupMaterial, group);

  Appearance front;
  Appearance back;
  SUMaterialRef material = SU_INVALID;
  // A side without a material of its own reports so: its appearance stays white and untextured.
  if (SUFaceGetFrontMaterial(face, &material) == SU_ERROR_NONE) readMaterial(material, front);
  material = SU_INVALID;
  if (SUFaceGetBackMaterial(face, &material) == SU_ERROR_NONE) readMaterial(material, back);

  bool frontAffine = false;
  bool backAffine = false;
  Expect(SUFaceIsFrontMaterialAffine(face, &frontAffine));
  Expect(SUFaceIsBackMaterialAffine(face, &backAffine));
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
  // Both sides have the same positions and normals: they are placed once.
  PlaceVertices(transform, vertCount, vertices, normals);
  // A face with a value that is not finite is left out whole, before either side reaches a record
  // or writes a texture.
  if (PlacedAreFinite() &&
      SideUv(face, front.texture, /*reverse=*/true, mirrored, usingParentMaterial, frontUv_) &&
      SideUv(face, back.texture, /*reverse=*/false, mirrored, usingParentMaterial, backUv_)) {
    FileSide(front.material, front.texture, front.color, vertCount, triCount, indices, /*reverse=*/true, frontUv_);
    FileSide(back.material, back.texture, back.color, vertCount, triCount, indices, /*reverse=*/false, backUv_);
  } else {
    ++nonFiniteFaces;
  }
  // Released after both sides: while it lives, the sides' own helpers can share its tessellation.
  // Dropped: nothing is left to do about a helper that cannot be released.
  (void)SUMeshHelperRelease(&helper);
}

}  // namespace talvorin
