// The model file's counts and indices are 32-bit signed values. Wider values keep their low 32
// bits, and sums wrap in two's complement instead of overflowing (which C++ leaves undefined).
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvorin {

inline std::int32_t Low32(std::size_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// a + n, or the largest 32-bit value where that would pass it: for counts that only grow.
inline std::int32_t SaturatingAdd(std::int32_t a, std::size_t n) {
  constexpr std::int32_t kMax = 2147483647;
  const std::size_t room = a < 0 ? static_cast<std::size_t>(kMax) + static_cast<std::size_t>(-(a + 1)) + 1
                                 : static_cast<std::size_t>(kMax - a);
  return n >= room ? kMax : static_cast<std::int32_t>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(n));
}

inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace talvorin
