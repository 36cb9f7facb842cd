/*
 * Derives one conversion's image allowance from its input size; an empty input still gets the
 * floor.
 */
#include "base/files/image_budget.h"

#include "base/limits.h"
#include "base/numbers/growing_budget.h"

namespace talvorin {

std::uint64_t ImageBudgetFor(std::uintmax_t inputBytes) {
  // The 1 is the smallest floor the variable may set, so 0 is not taken as given.
  return GrowingBudget(FloorFromEnvironment("TALVORIN_IMAGE_BUDGET_MB", limits::kImageBudgetFloorMB, 1),
                       limits::kImageBudgetBytesPerInputByte, inputBytes);
}

}  // namespace talvorin
