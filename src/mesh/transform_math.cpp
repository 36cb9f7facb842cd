/*
 * Multiplies transforms and scales vectors to unit length, passing sums and lengths through
 * Single.
 */
#include "mesh/transform_math.h"

#include <cmath>

#include "base/numbers/narrow.h"

namespace talvorin {

// Column-major matA times matB, so matB acts first; matC must be a separate object, being written
// while both are still read.
void multiplyMatrices(const SUTransformation& matA, const SUTransformation& matB, SUTransformation& matC) {
  const double* a = matA.values;
  const double* b = matB.values;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double s = Single(a[i] * b[4 * j] + 0.0);  // + 0.0 turns a -0.0 product into +0.0
      s = Single(s + a[4 + i] * b[4 * j + 1]);
      s = Single(s + a[8 + i] * b[4 * j + 2]);
      s = Single(s + a[12 + i] * b[4 * j + 3]);
      matC.values[4 * j + i] = s;
    }
  }
}

// A zero vector gives 0/0, NaN, by which PlacedAreFinite later rejects the face.
SUPoint3D normalize(SUPoint3D v) {
  const double length = Single(std::sqrt((v.y * v.y + v.x * v.x) + v.z * v.z));
  return SUPoint3D{v.x / length, v.y / length, v.z / length};
}

}  // namespace talvorin
