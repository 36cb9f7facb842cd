// The allocator's settings are in effect where the C library is glibc: small blocks are merged
// when freed (no "fast bins" hold them), another thread allocates from the one heap, and the
// loading's blocks lie on memory advised for large pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "base/memory/allocator_settings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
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

// The memory advised for large pages that holds `address`, from the process's map: whether the
// mapping that holds it carries the flag ("hg"), and where that mapping ends.
struct Advised {
  bool largePages = false;
  std::uintptr_t end = 0;
};
Advised AdviceAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  Advised found;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
      if (inside) found.end = end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      found.largePages = line.find(" hg") != std::string::npos;
      return found;
    }
  }
  return found;
}

// While loading, small blocks come from a reserve advised for large pages; afterwards the heap
// gives the reserve back and grows in small steps again.
TEST(AllocatorSettings, LoadingHeapGrowsOnLargePages) {
  UseOneHeapForLoadingAndWalking();
  GrowHeapInLargePages();
  EXPECT_GE(HeapReserveBytes(), std::size_t{60} << 20) << "the heap has no reserve for the loading";
  // Blocks fill the heap's free memory before the reserve (what earlier tests freed), then 4 MiB
  // of the reserve.
  const std::size_t beforeReserve = mallinfo2().fordblks - HeapReserveBytes();
  std::vector<void*> blocks;
  while (blocks.size() < (beforeReserve + (std::size_t{4} << 20)) / 512) blocks.push_back(std::malloc(512));
  const Advised advised = AdviceAt(blocks.back());
  EXPECT_TRUE(advised.largePages) << "a block allocated while loading is not in memory advised for large pages";
  for (void* block : blocks) std::free(block);
  GiveBackFreedMemory();
  EXPECT_LT(HeapReserveBytes(), std::size_t{1} << 20) << "the reserve stays after the loading";

  // Grown again after the loading, the heap grows by a small step, not by another reserve.
  const auto heapEnd = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
  const std::uintptr_t end = heapEnd();
  const std::size_t most = mallinfo2().fordblks / 512 + 4096;
  blocks.clear();
  while (blocks.size() < most && heapEnd() == end) blocks.push_back(std::malloc(512));
  const std::uintptr_t grown = heapEnd() - end;
  for (void* block : blocks) std::free(block);
  EXPECT_GT(grown, 0u);
  EXPECT_LT(grown, std::uintptr_t{1} << 20) << "the heap still grows by the loading's reserve";
}
#else
TEST(AllocatorSettings, NothingToSetElsewhere) {
  UseOneHeapForLoadingAndWalking();  // a C library other than glibc, or the sanitizers' allocator
  GTEST_SKIP() << "the settings are glibc's";
}
#endif

}  // namespace
}  // namespace talvorin
