#include "base/memory/allocator_settings.h"

// A C library header first: it is what defines __GLIBC__. Tested before any header, the settings
// below were compiled out without a word.
#include <cstdlib>

#include "base/memory/sanitizers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <vector>
#endif

namespace talvorin {
#if defined(__GLIBC__)
namespace {

// Enough for a reader's working memory on a model of a few hundred thousand faces; a larger one's
// heap goes on growing on small pages.
constexpr std::size_t kLoadingReserve = std::size_t{64} << 20;
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// Below any threshold at which glibc maps a block of its own instead of taking it from the heap.
constexpr std::size_t kProbeBytes = std::size_t{32} << 10;
// glibc's own step (its M_TOP_PAD by default).
constexpr int kUsualTopPad = 128 * 1024;

std::uintptr_t HeapEnd() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

}  // namespace
#endif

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

void GrowHeapInLargePages() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
  if (kSanitized) return;  // their allocator is not glibc's heap
  // Each time the heap grows, it grows by the reserve, which also keeps what is freed at its end
  // from being given back at once. The heap's end only moves once its free memory is used up:
  // that many small blocks, taken and given back, make it grow now.
  mallopt(M_TOP_PAD, static_cast<int>(kLoadingReserve));
  const std::uintptr_t before = HeapEnd();
  std::vector<void*> probes;
  const std::size_t most = mallinfo2().fordblks / kProbeBytes + 2;
  try {
    probes.reserve(most);
  } catch (const std::bad_alloc&) {
    return;
  }
  while (probes.size() < most && HeapEnd() == before) {
    void* block = std::malloc(kProbeBytes);
    if (block == nullptr) break;
    probes.push_back(block);
  }
  for (void* block : probes) std::free(block);
  // The whole large pages of what was added; the system backs them with large pages as they are
  // first touched. Dropped: without large pages the reserve simply keeps small ones.
  const std::uintptr_t begin = (before + kLargePage - 1) / kLargePage * kLargePage;
  const std::uintptr_t end = HeapEnd() / kLargePage * kLargePage;
  if (end > begin) {
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  } else {
    // No reserve (no room for it under the process's limits, say): the heap keeps its usual steps.
    mallopt(M_TOP_PAD, kUsualTopPad);
  }
#endif
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, kUsualTopPad);
  malloc_trim(0);
#endif
}

}  // namespace talvorin
