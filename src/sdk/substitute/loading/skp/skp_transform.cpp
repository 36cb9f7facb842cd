#include "sdk/substitute/loading/skp/skp_transform.h"

#include <cmath>

namespace substitute {

std::optional<SUTransformation> SkpTransform(const std::array<double, 13>& t) {
  for (const double value : t) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  const double w = t[12];
  if (w == 0.0) return std::nullopt;
  SUTransformation transform{};
  // The axes are stored row by row (the x parts of all three first).
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 3; ++row) {
      const double value = (column == 3 ? t[9 + row] : t[row * 3 + column]) / w;
      if (!std::isfinite(value)) return std::nullopt;
      transform.values[column * 4 + row] = value;
    }
    transform.values[column * 4 + 3] = column == 3 ? 1.0 : 0.0;
  }
  return transform;
}

}  // namespace substitute
