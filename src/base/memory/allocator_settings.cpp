#include "base/memory/allocator_settings.h"

// A C library header first: it is what defines __GLIBC__. Tested before any header, the settings
// below were compiled out without a word.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talvorin {

void UseOneHeapForLoadingAndWalking() {
#if defined(__GLIBC__)
  // One heap for the caller and the loader's thread. Given an arena of its own, the loader would
  // leave what it frees (a parsed document, a reader's temporaries) there, idle, while the walk
  // asks the system for fresh memory; that doubled the walk's time after a load.
  mallopt(M_ARENA_MAX, 1);
  // Small blocks merge with their neighbours when freed. Kept apart instead (glibc's "fast bins"),
  // the million nodes of a parsed document would all be merged at the walk's first large request:
  // a pause of tens of milliseconds in the middle of the conversion, for the loader's garbage.
  mallopt(M_MXFAST, 0);
#endif
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace talvorin
