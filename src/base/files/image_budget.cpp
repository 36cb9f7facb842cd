#include "base/files/image_budget.h"

#include <algorithm>
#include <cstdlib>

#include "base/limits.h"

namespace talvorin {

std::uint64_t ImageBudgetFor(std::uintmax_t inputBytes) {
  std::uint64_t megabytes = limits::kImageBudgetFloorMB;
  if (const char* text = std::getenv("TALVORIN_IMAGE_BUDGET_MB")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= (std::uint64_t{1} << 30)) megabytes = value;
  }
  // Saturating: no input size makes the budget wrap to a small one.
  constexpr std::uint64_t kMost = std::uint64_t{1} << 60;
  const std::uint64_t extra =
      std::min<std::uint64_t>(inputBytes, kMost / limits::kImageBudgetBytesPerInputByte) * limits::kImageBudgetBytesPerInputByte;
  return std::min<std::uint64_t>(megabytes * 1024 * 1024 + extra, kMost);
}

}  // namespace talvorin
