// The loader's memory budget: refused allocations on the loading thread only, and only while the
// budget lives.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/memory_budget.h"

namespace talvorin {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

struct Release {
  void operator()(void* block) const { ::operator delete(block); }
};

// A call of operator new itself: a new-expression whose block is unused may be left out.
std::unique_ptr<void, Release> Allocate(std::size_t bytes) {
  return std::unique_ptr<void, Release>(::operator new(bytes));
}

TEST(MemoryBudget, RefusesPastItsLimitOnItsThreadOnly) {
  MemoryBudgetScope budget(16 * kMiB);
  auto within = Allocate(8 * kMiB);
  EXPECT_FALSE(budget.Exceeded());
  EXPECT_THROW(Allocate(10 * kMiB), std::bad_alloc) << "8 + 10 MiB is past 16";
  EXPECT_TRUE(budget.Exceeded());
  within.reset();
  EXPECT_NO_THROW(Allocate(10 * kMiB)) << "freed memory counts no more";

  bool otherThreadAllocated = false;
  std::thread([&] { otherThreadAllocated = Allocate(32 * kMiB) != nullptr; }).join();
  EXPECT_TRUE(otherThreadAllocated);

  EXPECT_EQ(::operator new(std::size_t{1} << 62, std::nothrow), nullptr)
      << "the nothrow form answers null, and sizes never overflow";
}

TEST(MemoryBudget, EndsWithItsScope) {
  { MemoryBudgetScope budget(16 * kMiB); }
  EXPECT_NO_THROW(Allocate(64 * kMiB));
}

}  // namespace
}  // namespace talvorin
