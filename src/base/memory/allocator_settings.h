// Settings of the C library's allocator for a process that loads a model on one thread and walks
// it on another. They are the process's, not a thread's: every later allocation of the program
// runs under them. Loading makes them before its first load.
#pragma once

#include <cstddef>

namespace talvorin {

// glibc: one heap for every thread, and small blocks merged with their neighbours when freed.
// Elsewhere nothing. Idempotent.
void UseOneHeapForLoadingAndWalking();

// Gives the heap a reserve of free memory for the loading, on large pages where the system has
// them (Linux with glibc; elsewhere, and under the sanitizers' allocators, nothing). A loader
// makes hundreds of thousands of small blocks; on small pages each 4 KiB of them costs a page
// fault, which in a virtual machine took as long as the reading itself. The reserve is address
// space only until it is used; `GiveBackFreedMemory` returns what is left of it.
void GrowHeapInLargePages();

// The heap's free memory at its end: mapped, and given to the next blocks before any new memory
// is mapped (the reserve above, while loading). 0 where it cannot be told.
std::size_t HeapReserveBytes();

// Hands the heap's free memory back to the system: what a reader freed after loading (its parsed
// document, its temporaries) would otherwise stay resident through the walk. The heap grows in
// the C library's usual steps again. glibc only.
void GiveBackFreedMemory();

}  // namespace talvorin
