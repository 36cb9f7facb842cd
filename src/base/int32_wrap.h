// The model file's counts and indices are 32-bit signed values. Wider values keep their low 32
// bits, and sums wrap in two's complement instead of overflowing (which C++ leaves undefined).
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvorin {

inline std::int32_t Low32(std::size_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

inline std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace talvorin
