// Settings of the C library's allocator for a process that loads a model on one thread and walks
// it on another. They are the process's, not a thread's: every later allocation of the program
// runs under them. Loading makes them before its first load.
#pragma once

namespace talvorin {

// glibc: one heap for every thread, and small blocks merged with their neighbours when freed.
// Elsewhere nothing. Idempotent.
void UseOneHeapForLoadingAndWalking();

// Hands the heap's free memory back to the system: what a reader freed after loading (its parsed
// document, its temporaries) would otherwise stay resident through the walk. glibc only.
void GiveBackFreedMemory();

}  // namespace talvorin
