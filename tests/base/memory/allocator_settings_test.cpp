// The allocator's settings are in effect where the C library is glibc: small blocks are merged
// when freed (no "fast bins" hold them), another thread allocates from the one heap, and a
// reader's process can give its heap a reserve on large pages.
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

// Whether the mapping that holds `address` is advised for large pages ("hg" in the process's map).
bool AdvisedForLargePages(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return false;
}

// Once the heap has its reserve, small blocks come from memory advised for large pages; given back,
// the heap returns the reserve and grows in small steps again.
TEST(AllocatorSettings, TheReserveIsOnLargePages) {
  UseOneHeapForLoadingAndWalking();
  GrowHeapInLargePages();
  EXPECT_GE(mallinfo2().keepcost, std::size_t{60} << 20) << "the heap has no reserve";
  // Blocks fill the heap's free memory before the reserve (what earlier tests freed), then 4 MiB
  // of the reserve.
  const std::size_t beforeReserve = mallinfo2().fordblks - mallinfo2().keepcost;
  std::vector<void*> blocks;
  while (blocks.size() < (beforeReserve + (std::size_t{4} << 20)) / 512) blocks.push_back(std::malloc(512));
  EXPECT_TRUE(AdvisedForLargePages(blocks.back())) << "a block allocated from the reserve is not advised for large pages";
  for (void* block : blocks) std::free(block);
  GiveBackFreedMemory();
  EXPECT_LT(mallinfo2().keepcost, std::size_t{1} << 20) << "the reserve stays after it is given back";

  // Grown again after the loading, the heap grows by a small step, not by another reserve.
  const auto heapEnd = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
  const std::uintptr_t end = heapEnd();
  const std::size_t most = mallinfo2().fordblks / 512 + 4096;
  blocks.clear();
  while (blocks.size() < most && heapEnd() == end) blocks.push_back(std::malloc(512));
  const std::uintptr_t grown = heapEnd() - end;
  for (void* block : blocks) std::free(block);
  EXPECT_GT(grown, 0u);
  EXPECT_LT(grown, std::uintptr_t{1} << 20) << "the heap still grows by a reserve at a time";
}
#else
TEST(AllocatorSettings, NothingToSetElsewhere) {
  UseOneHeapForLoadingAndWalking();  // a C library other than glibc, or the sanitizers' allocator
  GTEST_SKIP() << "the settings are glibc's";
}
#endif

}  // namespace
}  // namespace talvorin
