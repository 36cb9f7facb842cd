#include "base/memory/bulk_memory.h"

#include "base/memory/memory_budget.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Makes memory resident ahead of its use, on a thread of its own. The system clears every page it
// hands out; where that is costly (in a virtual machine it was a fifth of the walk's time), the
// thread that fills the records would otherwise wait for each page it reaches. The helper asks
// the system for the next page meanwhile, on a core that the conversion leaves idle. It only
// populates page tables (MADV_POPULATE_WRITE) and never touches the contents, so the memory's
// user and the helper share nothing but the request.
class PageReadier {
 public:
  // Asks for [begin, end) to be made resident, instead of whatever was asked before and not yet
  // begun. Nothing happens in a process forked from the one that made the readier (its helper
  // thread did not come along), or once the system or the thread turned out to be unavailable.
  void Ask(char* begin, char* end) {
    if (!Active()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) Start();
    begin_ = begin;
    end_ = end;
    wake_.notify_one();
  }

  // Whether asking can make anything resident here: this is the process that made the readier,
  // and neither the system nor the thread turned out to be unavailable.
  bool Active() {
    if (getpid() != owner_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return !broken_;
  }

  // Drops the request and waits for the page under way, so that memory about to be unmapped is
  // not populated again behind its owner's back.
  void Forget() {
    if (getpid() != owner_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    begin_ = end_ = nullptr;
    idle_.wait(lock, [this] { return !busy_; });
  }

 private:
  void Start() {
    started_ = true;
    try {
      std::thread([this] { Run(); }).detach();
    } catch (...) {
      broken_ = true;  // no thread to spare: pages are cleared where they are first touched
    }
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return begin_ < end_; });
      char* page = begin_;
      const std::size_t bytes = std::min<std::size_t>(kLargePage, static_cast<std::size_t>(end_ - begin_));
      begin_ += bytes;
      busy_ = true;
      lock.unlock();
      const bool done = madvise(page, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
      lock.lock();
      busy_ = false;
      if (!done) broken_ = true;  // a system from before populating existed
      idle_.notify_all();
    }
  }

  const pid_t owner_ = getpid();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  char* begin_ = nullptr;
  char* end_ = nullptr;
  bool busy_ = false;
  bool started_ = false;
  bool broken_ = false;
};
constexpr bool kReadiesPages = true;
#else
class PageReadier {
 public:
  void Ask(char*, char*) {}
  bool Active() { return false; }
  void Forget() {}
};
constexpr bool kReadiesPages = false;
#endif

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
      Region region;
      if (spare_.base != nullptr && spare_.bytes >= bytes) {
        region = std::exchange(spare_, Region{});
      } else {
        region = MapRegion(RoundUp(bytes > kRegionBytes ? bytes : kRegionBytes, kLargePage));
        if (region.base == nullptr) return nullptr;
        POISON(region.base, region.bytes);
      }
      regions_.push_back(region);
      next_ = region.base;
      left_ = region.bytes;
    }
    void* block = next_;
    next_ += bytes;
    left_ -= bytes;
    if constexpr (kReadiesPages) ReadyAhead();
    return block;
  }

  // Asks for the large page after the one that blocks are now carved from, once they are half-way
  // through it: the next in this region, or the first of the region that will follow it, mapped
  // early for that. Half a page's filling leaves the helper time enough to clear one; asked for
  // any earlier, a page would more often be resident, unused, when the records stop growing.
  // (Mapping alone costs nothing resident.)
  void ReadyAhead() {
    char* const regionEnd = next_ + left_;
    char* ahead = next_ + kLargePage / 2;
    ahead -= reinterpret_cast<std::uintptr_t>(ahead) % kLargePage;
    if (ahead <= next_) return;               // still in the first half
    if (ahead > regionEnd) ahead = regionEnd;  // the region's end stands for the next one's start
    if (ahead == asked_) return;
    asked_ = ahead;
    if (!readier_.Active()) return;
    char* page = ahead;
    if (ahead == regionEnd) {
      if (spare_.base == nullptr) {
        spare_ = MapRegion(kRegionBytes);
        if (spare_.base == nullptr) return;
        POISON(spare_.base, spare_.bytes);
      }
      page = spare_.base;
    }
    readier_.Ask(page, page + kLargePage);
  }

  // Gives every region but the first back to the system; the first is kept, empty, so that a
  // program converting many small models does not map and clear a fresh one each time.
  void ReleaseAll() noexcept {
    readier_.Forget();
    asked_ = nullptr;
    if (spare_.base != nullptr) {
      UNPOISON(spare_.base, spare_.bytes);
      UnmapRegion(std::exchange(spare_, Region{}));
    }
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
  Region spare_;            // mapped ahead of need, with its first page asked for
  char* asked_ = nullptr;   // the page last asked for
  PageReadier readier_;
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
