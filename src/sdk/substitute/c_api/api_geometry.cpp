// Point transformation.
#include "sdk/su_api.h"

extern "C" {

// Applies the affine part of the transform; each coordinate is summed in a fixed order so that
// results are the same on every platform.
SUResult SUPoint3DTransform(const struct SUTransformation* transform, struct SUPoint3D* point) {
  if (transform == nullptr) return SU_ERROR_NULL_POINTER_INPUT;
  if (point == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  const double* m = transform->values;
  const SUPoint3D p = *point;
  point->x = ((m[0] * p.x + m[4] * p.y) + m[8] * p.z) + m[12];
  point->y = ((m[1] * p.x + m[5] * p.y) + m[9] * p.z) + m[13];
  point->z = ((m[2] * p.x + m[6] * p.y) + m[10] * p.z) + m[14];
  return SU_ERROR_NONE;
}

}  // extern "C"
