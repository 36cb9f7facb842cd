// Faces, mesh helpers and texture writers.
#include <vector>

#include "base/threads/one_thread_at_a_time.h"
#include "sdk/su_api.h"
#include "sdk/substitute/c_api/refs.h"
#include "sdk/substitute/tessellation/shared_tessellation.h"

using namespace substitute;

namespace {

// A mesh helper serves the face's tessellation, shared with the face's other live helpers.
struct MeshHelper {
  // Each live helper holds one use of this tessellation: CreateHelper sets it from UseTessellation
  // and SUMeshHelperRelease ends it. It is null only between Take and that assignment, or while
  // the helper lies idle.
  SharedTessellation* shared = nullptr;
};

// Has no state: what callers get is just a non-null pointer, which
// SUMeshHelperCreateWithTextureWriter checks for and does not use further.
struct TextureWriter {};

// Helpers and writers come and go several times per face; released ones are kept for reuse. Like
// the tessellations, for one thread at a time (checked where assertions are on).
template <typename T>
class Recycler {
 public:
  Recycler() = default;
  // A copy would hold the same idle pointers, and both destructors would delete them.
  Recycler(const Recycler&) = delete;
  Recycler& operator=(const Recycler&) = delete;
  // Frees the idle objects only. Those still held by callers are not tracked here, so they must
  // come back through Give.
  ~Recycler() {
    for (std::size_t i = 0; i < count_; ++i) delete idle_[i];
  }
  // Hands out the item given back last, reset to a fresh T so that nothing of its former use
  // shows. With none idle it allocates and can throw, so callers run it inside Guarded.
  T* Take() {
    const talvorin::OneThreadAtATime::Inside inside(rule_);
    if (count_ == 0) return new T{};
    // count_ is both the number of idle items and the next free slot: with 3 idle, this takes
    // idle_[2] and leaves 2.
    T* item = idle_[--count_];
    *item = T{};
    return item;
  }
  // Never allocates: a release cannot fail.
  void Give(T* item) {
    const talvorin::OneThreadAtATime::Inside inside(rule_);
    // The array has a fixed size, which is what spares Give from allocating. If nine items come
    // back in a row, the first eight fill it and the ninth is deleted.
    if (count_ == kKept) {
      delete item;
    } else {
      idle_[count_++] = item;
    }
  }

 private:
  static constexpr std::size_t kKept = 8;
  T* idle_[kKept] = {};
  std::size_t count_ = 0;
  talvorin::OneThreadAtATime rule_;
};

Recycler<MeshHelper>& Helpers() {
  static Recycler<MeshHelper> helpers;
  return helpers;
}

Recycler<TextureWriter>& Writers() {
  static Recycler<TextureWriter> writers;
  return writers;
}

// The member pointer picks front or back, so both getters share the same checks and codes. A side
// without a material gives SU_ERROR_NO_DATA and leaves the output as it was.
SUResult SideMaterial(SUFaceRef face, FaceSide Face::*side, SUMaterialRef* material) {
  if (face.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (material == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  Material* m = (As<Face>(face)->*side).material;
  if (m == nullptr) return SU_ERROR_NO_DATA;
  material->ptr = m;
  return SU_ERROR_NONE;
}

SUResult SideAffine(SUFaceRef face, FaceSide Face::*side, bool* is_affine) {
  if (face.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (is_affine == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *is_affine = (As<Face>(face)->*side).affine;
  return SU_ERROR_NONE;
}

// Starts a use of the face's tessellation, then wraps it in a helper. The caller's reference is
// written last, so a failure on the way leaves it unchanged.
SUResult CreateHelper(SUMeshHelperRef* mesh_ref, SUFaceRef face_ref) {
  if (mesh_ref == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (face_ref.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  return Guarded([&] {
    SharedTessellation* shared = UseTessellation(*As<Face>(face_ref));
    MeshHelper* helper = nullptr;
    try {
      helper = Helpers().Take();
    } catch (...) {
      // Without a helper no later release could end the use just begun, so it is ended here before
      // Guarded turns the exception into a code.
      EndUse(shared);
      throw;
    }
    helper->shared = shared;
    mesh_ref->ptr = helper;
    return SU_ERROR_NONE;
  });
}

// Gives null for an unset reference, which the callers report as SU_ERROR_INVALID_INPUT. The
// pointer is into shared data, so use it only while the helper is unreleased.
const Tessellation* TessellationOf(SUMeshHelperRef mesh_ref) {
  return mesh_ref.ptr == nullptr ? nullptr : &As<MeshHelper>(mesh_ref)->shared->tessellation;
}

// The one body behind the five array getters, which differ only in the Tessellation member they
// name. CopyOut cuts to `len` without an error: room for 10 of 12 indices gives 10 and
// SU_ERROR_NONE, so callers size their arrays by the two count calls first.
template <typename T>
SUResult Get(SUMeshHelperRef mesh_ref, std::vector<T> Tessellation::*items, std::size_t len, T out[],
             std::size_t* count) {
  const Tessellation* t = TessellationOf(mesh_ref);
  if (t == nullptr) return SU_ERROR_INVALID_INPUT;
  return CopyOut(t->*items, len, out, count);
}

}  // namespace

extern "C" {

SUResult SUFaceGetNumVertices(SUFaceRef face, size_t* count) {
  if (face.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (count == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = As<Face>(face)->VertexCount();
  return SU_ERROR_NONE;
}

SUResult SUFaceGetFrontMaterial(SUFaceRef face, SUMaterialRef* material) {
  return SideMaterial(face, &Face::front, material);
}

SUResult SUFaceGetBackMaterial(SUFaceRef face, SUMaterialRef* material) {
  return SideMaterial(face, &Face::back, material);
}

SUResult SUFaceIsFrontMaterialAffine(SUFaceRef face, bool* is_affine) {
  return SideAffine(face, &Face::front, is_affine);
}

SUResult SUFaceIsBackMaterialAffine(SUFaceRef face, bool* is_affine) {
  return SideAffine(face, &Face::back, is_affine);
}

SUResult SUMeshHelperCreate(SUMeshHelperRef* mesh_ref, SUFaceRef face_ref) { return CreateHelper(mesh_ref, face_ref); }

SUResult SUMeshHelperCreateWithTextureWriter(SUMeshHelperRef* mesh_ref, SUFaceRef face_ref,
                                             SUTextureWriterRef texture_writer_ref) {
  if (texture_writer_ref.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  return CreateHelper(mesh_ref, face_ref);
}

SUResult SUMeshHelperRelease(SUMeshHelperRef* mesh_ref) {
  if (mesh_ref == nullptr) return SU_ERROR_NULL_POINTER_INPUT;
  if (mesh_ref->ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  MeshHelper* helper = As<MeshHelper>(*mesh_ref);
  // The use is ended before Give, which may delete the helper or leave it to be handed out again;
  // its `shared` must not be read after that.
  EndUse(helper->shared);
  Helpers().Give(helper);
  // Clearing the caller's reference makes a second release through it return
  // SU_ERROR_INVALID_INPUT instead of giving the same helper back twice.
  mesh_ref->ptr = nullptr;
  return SU_ERROR_NONE;
}

// Three indices make one triangle, so 12 indices count as 4. The index array a caller needs is
// three times this count.
SUResult SUMeshHelperGetNumTriangles(SUMeshHelperRef mesh_ref, size_t* count) {
  const Tessellation* t = TessellationOf(mesh_ref);
  if (t == nullptr) return SU_ERROR_INVALID_INPUT;
  if (count == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = t->indices.size() / 3;
  return SU_ERROR_NONE;
}

SUResult SUMeshHelperGetNumVertices(SUMeshHelperRef mesh_ref, size_t* count) {
  const Tessellation* t = TessellationOf(mesh_ref);
  if (t == nullptr) return SU_ERROR_INVALID_INPUT;
  if (count == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = t->vertices.size();
  return SU_ERROR_NONE;
}

SUResult SUMeshHelperGetVertexIndices(SUMeshHelperRef mesh_ref, size_t len, size_t indices[], size_t* count) {
  return Get(mesh_ref, &Tessellation::indices, len, indices, count);
}

SUResult SUMeshHelperGetVertices(SUMeshHelperRef mesh_ref, size_t len, struct SUPoint3D vertices[], size_t* count) {
  return Get(mesh_ref, &Tessellation::vertices, len, vertices, count);
}

SUResult SUMeshHelperGetNormals(SUMeshHelperRef mesh_ref, size_t len, struct SUVector3D normals[], size_t* count) {
  return Get(mesh_ref, &Tessellation::normals, len, normals, count);
}

SUResult SUMeshHelperGetFrontSTQCoords(SUMeshHelperRef mesh_ref, size_t len, struct SUPoint3D stq[], size_t* count) {
  return Get(mesh_ref, &Tessellation::frontStq, len, stq, count);
}

SUResult SUMeshHelperGetBackSTQCoords(SUMeshHelperRef mesh_ref, size_t len, struct SUPoint3D stq[], size_t* count) {
  return Get(mesh_ref, &Tessellation::backStq, len, stq, count);
}

SUResult SUTextureWriterCreate(SUTextureWriterRef* writer) {
  if (writer == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  // The reference must start out as SU_INVALID. Writing over a set one would lose the only handle
  // to a writer that still has to be released.
  if (writer->ptr != nullptr) return SU_ERROR_OVERWRITE_VALID;
  return Guarded([&] {
    writer->ptr = Writers().Take();
    return SU_ERROR_NONE;
  });
}

SUResult SUTextureWriterRelease(SUTextureWriterRef* writer) {
  if (writer == nullptr) return SU_ERROR_NULL_POINTER_INPUT;
  if (writer->ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  Writers().Give(As<TextureWriter>(*writer));
  writer->ptr = nullptr;
  return SU_ERROR_NONE;
}

}  // extern "C"
