// How many bytes of images one model's conversion may write: a budget like the memory budget,
// which grows with the input's size, so that a small file cannot fill a disk.
#pragma once

#include <cstdint>
#include <string>

namespace talvorin {

// The budget for an input of `inputBytes`: the floor (TALVORIN_IMAGE_BUDGET_MB, at least 1, else
// limits::kImageBudgetFloorMB) plus limits::kImageBudgetBytesPerInputByte per input byte.
[[nodiscard]] std::uint64_t ImageBudgetFor(std::uintmax_t inputBytes);

}  // namespace talvorin
