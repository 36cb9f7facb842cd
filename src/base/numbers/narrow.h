// Double to float with IEEE rounding (to nearest, ties to even) for every input: values beyond
// the float range become infinities instead of being left to the language, which does not
// define that conversion.
#pragma once

#include <cmath>
#include <limits>

namespace talvorin {

inline float NarrowToFloat(double x) {
  // The midpoint between FLT_MAX and the next power of two: from there on, rounding gives infinity.
  constexpr double kOverflow = 0x1.ffffffp+127;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (std::fabs(x) >= kOverflow) return x > 0 ? kInfinity : -kInfinity;
  return static_cast<float>(x);
}

// Rounded to single precision and widened back.
inline double Single(double x) { return static_cast<double>(NarrowToFloat(x)); }

}  // namespace talvorin
