#include "base/memory/bulk_memory.h"

#include "base/memory/memory_budget.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVORIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALVORIN_ASAN 1
#endif
#if defined(TALVORIN_ASAN)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace talvorin {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kRegionBytes = std::size_t{8} << 20;
constexpr std::size_t kAlignment = 64;

struct Region {
  char* base = nullptr;
  std::size_t bytes = 0;
};

// `bytes` (a multiple of kLargePage) of fresh memory starting on a large-page boundary, or null.
Region MapRegion(std::size_t bytes) {
#if defined(__linux__)
  // Mapped with a large page's worth to spare, then trimmed to the boundary.
  void* mapped = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return {};
  char* start = static_cast<char*>(mapped);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  char* base = start + ((kLargePage - address % kLargePage) % kLargePage);
  if (base > start) munmap(start, static_cast<std::size_t>(base - start));
  char* end = base + bytes;
  const std::size_t tail = static_cast<std::size_t>(start + bytes + kLargePage - end);
  if (tail > 0) munmap(end, tail);
  // Dropped: where the system has no large pages, the region simply keeps small ones.
  (void)madvise(base, bytes, MADV_HUGEPAGE);
  return {base, bytes};
#else
  try {
    return {static_cast<char*>(::operator new(bytes, std::align_val_t{kLargePage})), bytes};
  } catch (const std::bad_alloc&) {
    return {};
  }
#endif
}

void UnmapRegion(const Region& region) {
#if defined(__linux__)
  munmap(region.base, region.bytes);
#else
  ::operator delete(region.base, std::align_val_t{kLargePage});
#endif
}

class Arena {
 public:
  void* Allocate(std::size_t bytes) {
    bytes = RoundUp(bytes, kAlignment);
    std::lock_guard<std::mutex> lock(mutex_);
    void* block = TakeIdle(bytes);
    if (block == nullptr) block = Carve(bytes);
    if (block == nullptr) throw std::bad_alloc();
    ++live_;
    UNPOISON(block, bytes);
    return block;
  }

  void Free(void* block, std::size_t bytes) noexcept {
    bytes = RoundUp(bytes, kAlignment);
    std::lock_guard<std::mutex> lock(mutex_);
    POISON(block, bytes);
    if (--live_ == 0) {
      ReleaseAll();
      return;
    }
    try {
      IdleOfSize(bytes).push_back(block);
    } catch (...) {
      // The block stays with its region and comes back with it.
    }
  }

 private:
  static std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

  std::vector<void*>& IdleOfSize(std::size_t bytes) {
    for (auto& [size, blocks] : idle_) {
      if (size == bytes) return blocks;
    }
    idle_.emplace_back(bytes, std::vector<void*>{});
    return idle_.back().second;
  }

  void* TakeIdle(std::size_t bytes) {
    for (auto& [size, blocks] : idle_) {
      if (size == bytes && !blocks.empty()) {
        void* block = blocks.back();
        blocks.pop_back();
        return block;
      }
    }
    return nullptr;
  }

  // A block from the current region, or from a new one when it has too little left (the rest of
  // the old one is not used again until the regions go back).
  void* Carve(std::size_t bytes) {
    if (bytes > left_) {
      if (bytes > SIZE_MAX - kRegionBytes) return nullptr;
      regions_.reserve(regions_.size() + 1);  // first, so that a mapped region is never lost
      const Region region = MapRegion(RoundUp(bytes > kRegionBytes ? bytes : kRegionBytes, kLargePage));
      if (region.base == nullptr) return nullptr;
      regions_.push_back(region);
      POISON(region.base, region.bytes);
      next_ = region.base;
      left_ = region.bytes;
    }
    void* block = next_;
    next_ += bytes;
    left_ -= bytes;
    return block;
  }

  // Gives every region but the first back to the system; the first is kept, empty, so that a
  // program converting many small models does not map and clear a fresh one each time.
  void ReleaseAll() noexcept {
    for (std::size_t r = 1; r < regions_.size(); ++r) {
      UNPOISON(regions_[r].base, regions_[r].bytes);
      UnmapRegion(regions_[r]);
    }
    if (regions_.size() > 1) regions_.resize(1);
    idle_.clear();
    next_ = regions_.empty() ? nullptr : regions_[0].base;
    left_ = regions_.empty() ? 0 : regions_[0].bytes;
  }

  std::mutex mutex_;
  std::vector<Region> regions_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::vector<std::pair<std::size_t, std::vector<void*>>> idle_;
  std::size_t live_ = 0;
};

Arena& TheArena() {
  // Never destroyed: blocks may still be released while other static objects go at exit.
  static Arena* arena = new Arena;
  return *arena;
}

}  // namespace

void* BulkAllocate(std::size_t bytes) {
  // Counted first: a refusal leaves nothing taken.
  CountBytes(bytes);
  try {
    return TheArena().Allocate(bytes);
  } catch (...) {
    UncountBytes(bytes);
    throw;
  }
}

void BulkFree(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  TheArena().Free(block, bytes);
  UncountBytes(bytes);
}

}  // namespace talvorin
