#include "base/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>  // the size of a malloc block: _msize on Windows, malloc_usable_size elsewhere
#if defined(_WIN32)
#define TALVORIN_BLOCK_SIZE _msize
#else
#define TALVORIN_BLOCK_SIZE malloc_usable_size
#endif

namespace talvorin {
namespace {

// Bytes held by live operator-new blocks of the whole program. Signed: blocks allocated by the
// C++ runtime before this file's operator new was in place may still be freed through it.
std::atomic<std::int64_t> liveBytes{0};

// Plain values only: a thread_local with a destructor is unsafe in static mingw-w64 programs.
thread_local std::int64_t budgetLimit = 0;  // live bytes this thread may not pass; 0: none
thread_local bool budgetExceeded = false;
thread_local std::size_t budgetBytes = 0;  // the budget's size, for messages

// Throws std::bad_alloc, marking the budget exceeded, when `size` more bytes would pass it.
void CheckBudget(std::size_t size) {
  if (budgetLimit == 0) return;
  const std::int64_t room = budgetLimit - liveBytes.load(std::memory_order_relaxed);
  if (room < 0 || size > static_cast<std::uint64_t>(room)) {
    budgetExceeded = true;
    throw std::bad_alloc();
  }
}

}  // namespace

std::size_t MemoryBudgetFloor() {
  std::size_t megabytes = kDefaultMemoryBudgetMB;
  if (const char* text = std::getenv("TALVORIN_MEMORY_BUDGET_MB")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end != text && *end == '\0' && value >= 64 && value <= (std::uint64_t{1} << 30)) megabytes = value;
  }
  return megabytes * 1024 * 1024;
}

std::size_t MemoryBudgetFor(std::uintmax_t inputBytes) {
  // Saturating: no input size makes the budget wrap to a small one.
  constexpr std::uintmax_t kMost = std::uintmax_t{1} << 60;
  const std::uintmax_t extra = std::min(inputBytes, kMost / kBudgetBytesPerInputByte) * kBudgetBytesPerInputByte;
  return static_cast<std::size_t>(std::min<std::uintmax_t>(MemoryBudgetFloor() + extra, kMost));
}

std::string DescribeBudget(std::size_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MB (TALVORIN_MEMORY_BUDGET_MB raises it)";
}

void CountBytes(std::size_t bytes) {
  CheckBudget(bytes);
  liveBytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

void UncountBytes(std::size_t bytes) noexcept {
  liveBytes.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

MemoryBudgetScope::MemoryBudgetScope(std::size_t bytes)
    : MemoryBudgetScope(BudgetLimit{liveBytes.load(std::memory_order_relaxed) + static_cast<std::int64_t>(bytes), bytes}) {}

MemoryBudgetScope::MemoryBudgetScope(BudgetLimit limit)
    : outerLimit_(budgetLimit), outerBytes_(budgetBytes), outerExceeded_(budgetExceeded) {
  budgetExceeded = false;
  if (outerLimit_ == 0) {
    budgetLimit = limit.liveBytes;
    budgetBytes = limit.bytes;
  }
}

MemoryBudgetScope::~MemoryBudgetScope() {
  budgetLimit = outerLimit_;
  budgetBytes = outerBytes_;
  budgetExceeded = outerExceeded_ || budgetExceeded;
}

bool MemoryBudgetScope::Exceeded() const { return budgetExceeded; }

MemoryBudgetPause::MemoryBudgetPause() : limit_(budgetLimit) { budgetLimit = 0; }

MemoryBudgetPause::~MemoryBudgetPause() { budgetLimit = limit_; }

BudgetLimit ThisThreadsBudget() { return BudgetLimit{budgetLimit, budgetBytes}; }

}  // namespace talvorin

namespace {

void* Allocate(std::size_t size) {
  talvorin::CheckBudget(size);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  talvorin::liveBytes.fetch_add(static_cast<std::int64_t>(TALVORIN_BLOCK_SIZE(block)), std::memory_order_relaxed);
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  talvorin::liveBytes.fetch_sub(static_cast<std::int64_t>(TALVORIN_BLOCK_SIZE(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

// The program's operator new and delete, counting live bytes. Every plain form is replaced, so
// that no block is freed by a runtime's own operator delete that did not allocate it (the
// sanitizers bring their own). The aligned forms are left to the runtime, which pairs them.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
