// Memory for the chunks of arrays that grow large, such as the converted model's records: taken
// from the system in regions of several MiB, backed by 2 MiB pages where the system offers them.
// Where touching a fresh page is costly (virtual machines above all), the records would otherwise
// pay for each 4 KiB page they grow into; with large pages they pay once per 2 MiB.
//
// Released blocks wait, by size, for the next block of that size; when the last live block is
// released, the regions go back to the system, but for the first, which stays for the next use.
// Safe to use from several threads.
#pragma once

#include <cstddef>

namespace talvorin {

// A block of `bytes` (more than 0), aligned for any type; throws std::bad_alloc like new, and
// like new it counts against the thread's memory budget.
[[nodiscard]] void* BulkAllocate(std::size_t bytes);

// Releases a block from BulkAllocate, given the size it was asked for.
void BulkFree(void* block, std::size_t bytes) noexcept;

}  // namespace talvorin
