/*
 * Computes a size limit in two independent steps: a byte floor read from the environment, then an
 * input-proportional allowance added to a floor the caller passes.
 */
#include "base/numbers/growing_budget.h"

#include <algorithm>
#include <cstdlib>

namespace talvorin {

std::uint64_t FloorFromEnvironment(const char* variable, std::uint64_t defaultMB, std::uint64_t leastMB) {
  std::uint64_t megabytes = defaultMB;
  if (const char* text = std::getenv(variable)) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Trailing text such as "512MB" is refused, and 2^30 MB is 2^50 bytes, so an accepted value
    // cannot overflow below.
    if (end != text && *end == '\0' && value >= leastMB && value <= (std::uint64_t{1} << 30)) megabytes = value;
  }
  return megabytes * 1024 * 1024;
}

std::uint64_t GrowingBudget(std::uint64_t floorBytes, std::uint64_t perInputByte, std::uintmax_t inputBytes) {
  constexpr std::uint64_t kMost = std::uint64_t{1} << 60;
  // Capping before multiplying prevents wrapping: at 4 bytes each, input counts up to 2^58.
  // `perInputByte` must not be zero.
  const std::uint64_t extra = std::min<std::uint64_t>(inputBytes, kMost / perInputByte) * perInputByte;
  return std::min<std::uint64_t>(floorBytes + extra, kMost);
}

}  // namespace talvorin
