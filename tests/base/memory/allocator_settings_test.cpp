// The allocator's settings are in effect where the C library is glibc: small blocks are merged
// when freed (no "fast bins" hold them), and another thread allocates from the one heap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "base/memory/allocator_settings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace talvorin {
namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(AllocatorSettings, InEffectWithGlibc) {
  UseOneHeapForLoadingAndWalking();
  // Freed small blocks past the per-thread cache would wait in fast bins, unmerged.
  std::vector<void*> blocks;
  for (int i = 0; i < 200; ++i) blocks.push_back(std::malloc(24));
  for (void* block : blocks) std::free(block);
  EXPECT_EQ(mallinfo2().fsmblks, 0u) << "freed small blocks are kept apart: M_MXFAST is not 0";

  // A thread's blocks come from the main heap: it grows by what the thread holds.
  const std::size_t before = mallinfo2().uordblks;
  std::size_t during = 0;
  std::thread([&] {
    std::vector<void*> held;
    for (int i = 0; i < 1000; ++i) held.push_back(std::malloc(1000));
    during = mallinfo2().uordblks;
    for (void* block : held) std::free(block);
  }).join();
  EXPECT_GE(during, before + 1000 * 1000) << "the thread has a heap of its own: M_ARENA_MAX is not 1";
}

// The memory a reader freed goes back to the system when loading ends: the resident size falls.
TEST(AllocatorSettings, FreedMemoryIsGivenBack) {
  UseOneHeapForLoadingAndWalking();
  const auto resident = [] {
    long pages = 0, residentPages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0L;
    if (std::fscanf(statm, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
    std::fclose(statm);
    return residentPages * ::sysconf(_SC_PAGESIZE);
  };
  // A parsed document's worth of small blocks, touched, then freed: they stay in the heap.
  std::vector<char*> blocks;
  for (int i = 0; i < 200000; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(256)));
    blocks.back()[0] = 1;
  }
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
  const long before = resident();
  GiveBackFreedMemory();
  const long after = resident();
  std::free(blocks.back());
  EXPECT_LT(after, before - (long{20} << 20)) << "resident " << before << " then " << after << " bytes";
}
#else
TEST(AllocatorSettings, NothingToSetElsewhere) {
  UseOneHeapForLoadingAndWalking();  // a C library other than glibc, or the sanitizers' allocator
  GTEST_SKIP() << "the settings are glibc's";
}
#endif

}  // namespace
}  // namespace talvorin
