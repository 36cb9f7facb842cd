// Settings of the C library's allocator for a process that loads a model on one thread and walks
// it on another. They are the process's, not a thread's: every later allocation of the program
// runs under them. Loading makes them before its first load.
#pragma once

namespace talvorin {

// glibc: one heap for every thread, and small blocks merged with their neighbours when freed.
// Elsewhere nothing. Idempotent.
void UseOneHeapForLoadingAndWalking();

// Gives the heap a reserve of free memory on large pages where the system has them (Linux with
// glibc; elsewhere, and under the sanitizers' allocators, nothing), for a process that lives to
// read a model: a reader makes hundreds of thousands of small blocks, and on small pages each
// 4 KiB of them costs a page fault, which in a virtual machine took as long as the reading
// itself. The reserve is address space only until it is used; `GiveBackFreedMemory` returns
// what is left of it. Not for the converter's own heap: rounded up to large pages, what a loader
// keeps there would raise the conversion's peak.
void GrowHeapInLargePages();

// Hands the heap's free memory back to the system: what a reader freed after loading (its parsed
// document, its temporaries) would otherwise stay resident through the walk. The heap grows in
// the C library's usual steps again. glibc only.
void GiveBackFreedMemory();

}  // namespace talvorin
