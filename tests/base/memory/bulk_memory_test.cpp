// Bulk memory makes the large page after the one in use resident ahead of its use, on a helper
// thread, so that the thread filling the records does not wait for the system to clear it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/memory/bulk_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace talvorin {
namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// A size no other test asks for: its blocks come one after the other from the current region.
constexpr std::size_t kBlock = (std::size_t{64} << 10) + 3 * 64;

bool Resident(const char* address) {
  const long page = sysconf(_SC_PAGESIZE);
  char* start = const_cast<char*>(address) - reinterpret_cast<std::uintptr_t>(address) % static_cast<std::uintptr_t>(page);
  unsigned char state = 0;
  return mincore(start, 1, &state) == 0 && (state & 1) != 0;
}

bool BecomesResident(const char* address) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Resident(address)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool SystemPopulates() {
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool populates = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
  munmap(probe, 4096);
  return populates;
}

TEST(BulkMemory, ThePageAfterTheOneInUseIsMadeResidentAhead) {
  if (!SystemPopulates()) GTEST_SKIP() << "this system cannot populate memory ahead (Linux 5.14 and later can)";
  std::vector<void*> blocks;
  const auto take = [&blocks] {
    blocks.push_back(BulkAllocate(kBlock));
    return static_cast<char*>(blocks.back());
  };
  // Blocks until one ends in the second half of its large page; none of them is touched.
  char* next = take() + kBlock;
  while (reinterpret_cast<std::uintptr_t>(next) % kLargePage <= kLargePage / 2) {
    char* block = take();
    next = block + kBlock;
  }
  char* const following = next - reinterpret_cast<std::uintptr_t>(next) % kLargePage + kLargePage;

  // Where the arena goes on: into the following page, or, where its region ends first, into the
  // next region, whose first page must then be the one made resident.
  char* ahead = following;
  while (next <= following) {
    char* block = take();
    if (block != next) {
      ahead = block;
      break;
    }
    next = block + kBlock;
  }
  EXPECT_TRUE(BecomesResident(ahead)) << (ahead == following ? "the page after the one in use"
                                                             : "the next region's first page");
  for (void* block : blocks) BulkFree(block, kBlock);
}

#endif

}  // namespace
}  // namespace talvorin
