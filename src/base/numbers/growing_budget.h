// The size of a budget that grows with its input file: a floor in megabytes (which an environment
// variable may set), plus so many bytes per byte of the input. The memory budget and the bytes of
// images a model may write are sized so.
#pragma once

#include <cstdint>

namespace talvorin {

// The floor in bytes: `variable`'s value in megabytes where it is a whole number of at least
// `leastMB` (and at most 2^30), else `defaultMB`.
[[nodiscard]] std::uint64_t FloorFromEnvironment(const char* variable, std::uint64_t defaultMB, std::uint64_t leastMB);

// `floorBytes` plus `perInputByte` bytes per byte of `inputBytes`, saturating at 2^60: no input
// size makes the budget wrap to a small one.
[[nodiscard]] std::uint64_t GrowingBudget(std::uint64_t floorBytes, std::uint64_t perInputByte, std::uintmax_t inputBytes);

}  // namespace talvorin
