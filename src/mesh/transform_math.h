// Transform composition and vector normalisation. Both round to single precision at fixed points;
// positions and normals in the model file carry these roundings, so the order of every operation
// matters.
#pragma once

#include "sdk/sdk.h"

namespace talvorin {

// matC = matA x matB, every element rounded to single precision; matC must not alias.
void multiplyMatrices(const SUTransformation& matA, const SUTransformation& matB, SUTransformation& matC);

// v / |v| with the length rounded to single precision; no guard against zero.
SUPoint3D normalize(SUPoint3D v);

}  // namespace talvorin
