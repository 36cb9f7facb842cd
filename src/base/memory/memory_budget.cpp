#include "base/memory/memory_budget.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "base/numbers/growing_budget.h"

namespace talvorin {
namespace {

// Bytes held by live counted blocks of the whole program (bulk memory, and operator new where
// counted_new.cpp is linked). Signed: blocks allocated by the C++ runtime before the counting
// operator new was in place may still be freed through it.
std::atomic<std::int64_t> liveBytes{0};

// Plain values only: a thread_local with a destructor is unsafe in static mingw-w64 programs.
thread_local std::int64_t budgetLimit = 0;  // live bytes this thread may not pass; 0: none
thread_local bool budgetExceeded = false;
thread_local std::size_t budgetBytes = 0;  // the budget's size, for messages

}  // namespace

void CheckBudget(std::size_t size) {
  if (budgetLimit == 0) return;
  const std::int64_t room = budgetLimit - liveBytes.load(std::memory_order_relaxed);
  if (room < 0 || size > static_cast<std::uint64_t>(room)) {
    budgetExceeded = true;
    throw std::bad_alloc();
  }
}

std::size_t MemoryBudgetFloor() {
  return static_cast<std::size_t>(FloorFromEnvironment("TALVORIN_MEMORY_BUDGET_MB", kDefaultMemoryBudgetMB, 64));
}

std::size_t MemoryBudgetFor(std::uintmax_t inputBytes) {
  return static_cast<std::size_t>(GrowingBudget(MemoryBudgetFloor(), kBudgetBytesPerInputByte, inputBytes));
}

std::string DescribeBudget(std::size_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MB (TALVORIN_MEMORY_BUDGET_MB raises it)";
}

void CountBytes(std::size_t bytes) {
  CheckBudget(bytes);
  liveBytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

void CountCheckedBytes(std::size_t bytes) noexcept {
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

MemoryBudgetTrial::MemoryBudgetTrial() : outerExceeded_(budgetExceeded) { budgetExceeded = false; }

MemoryBudgetTrial::~MemoryBudgetTrial() { budgetExceeded = outerExceeded_; }

bool MemoryBudgetTrial::Refused() const { return budgetExceeded; }

BudgetLimit ThisThreadsBudget() { return BudgetLimit{budgetLimit, budgetBytes}; }

bool BudgetRefusedOnThisThread() { return budgetExceeded; }

}  // namespace talvorin
