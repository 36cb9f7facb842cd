// A placement as SketchUp files store it: three axes and a translation (inches), each as a row of
// their x, y and z parts, then a scale that divides all of them.
#pragma once

#include <array>
#include <optional>

#include "sdk/su_types.h"

namespace substitute {

// Ours (column-major); nothing when a value is not finite or the scale is 0.
[[nodiscard]] std::optional<SUTransformation> SkpTransform(const std::array<double, 13>& stored);

}  // namespace substitute
