// Transform composition and vector normalisation. Both round to single precision at fixed
// points; positions and normals in the model file carry these roundings, so the order of every
// operation here matters.
#include <cmath>

#include "traversal/narrow.h"
#include "traversal/skp_exporter.h"

namespace talvorin {

void SKPExporter::multiplyMatrices(const SUTransformation& matA, const SUTransformation& matB, SUTransformation& matC) {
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

SUPoint3D SKPExporter::normalize(SUPoint3D v) {
  const double length = Single(std::sqrt((v.y * v.y + v.x * v.x) + v.z * v.z));
  return SUPoint3D{v.x / length, v.y / length, v.z / length};
}

}  // namespace talvorin
