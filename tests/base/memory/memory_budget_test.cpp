// The loader's memory budget: refused allocations on the loading thread only, and only while the
// budget lives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <new>
#include <thread>
#include <vector>

#include "base/memory/memory_budget.h"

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
  // What another thread holds counts against this one's budget: once the program is past it,
  // even a small block is refused here.
  std::unique_ptr<void, Release> held;
  std::thread([&] { held = Allocate(32 * kMiB); }).join();
  EXPECT_THROW(Allocate(1024), std::bad_alloc) << "32 MiB held elsewhere leave no room in 16";
  held.reset();

  EXPECT_EQ(::operator new(std::size_t{1} << 62, std::nothrow), nullptr)
      << "the nothrow form answers null, and sizes never overflow";
}

TEST(MemoryBudget, EndsWithItsScope) {
  { MemoryBudgetScope budget(16 * kMiB); }
  EXPECT_NO_THROW(Allocate(64 * kMiB));
}

// A trial's refusals fail allocations as any others do, but the scope around it does not learn of
// them, where it would of a scope's inside it.
TEST(MemoryBudget, TrialsForgetTheirRefusals) {
  MemoryBudgetScope budget(16 * kMiB);
  {
    const MemoryBudgetTrial trial;
    EXPECT_THROW(Allocate(32 * kMiB), std::bad_alloc);
    EXPECT_TRUE(trial.Refused());
    EXPECT_TRUE(BudgetRefusedOnThisThread());
  }
  EXPECT_FALSE(budget.Exceeded());
  {
    const MemoryBudgetScope inner(ThisThreadsBudget());
    EXPECT_THROW(Allocate(32 * kMiB), std::bad_alloc);
  }
  EXPECT_TRUE(budget.Exceeded()) << "a scope's refusal counts outside it";
  {
    const MemoryBudgetTrial trial;
    EXPECT_FALSE(trial.Refused()) << "a trial starts without the refusals before it";
  }
  EXPECT_TRUE(budget.Exceeded()) << "and leaves them as they were";
}

// Sets TALVORIN_MEMORY_BUDGET_MB (null: unset) for the scope's life, then puts back what was there.
class BudgetVariable {
 public:
  explicit BudgetVariable(const char* value) {
    const char* before = std::getenv("TALVORIN_MEMORY_BUDGET_MB");
    had_ = before != nullptr && *before != '\0';
    if (had_) before_ = before;
    Set(value);
  }
  ~BudgetVariable() { Set(had_ ? before_.c_str() : nullptr); }
  BudgetVariable(const BudgetVariable&) = delete;
  BudgetVariable& operator=(const BudgetVariable&) = delete;

 private:
  static void Set(const char* value) {
#ifdef _WIN32
    _putenv_s("TALVORIN_MEMORY_BUDGET_MB", value != nullptr ? value : "");
#else
    if (value != nullptr) {
      setenv("TALVORIN_MEMORY_BUDGET_MB", value, 1);
    } else {
      unsetenv("TALVORIN_MEMORY_BUDGET_MB");
    }
#endif
  }

  bool had_ = false;
  std::string before_;
};

// The floor comes from the environment when it says a whole number of megabytes from 64 to 2^30,
// else it is 1024 MB; the budget adds four bytes per input byte and never wraps.
TEST(MemoryBudget, FloorFromTheEnvironment) {
  const std::pair<const char*, std::size_t> cases[] = {
      {nullptr, 1024}, {"2048", 2048}, {"64", 64}, {"63", 1024}, {"", 1024}, {"abc", 1024}, {"100x", 1024},
      {"-5", 1024}, {"1073741824", std::size_t{1} << 30}, {"1073741825", 1024}};
  for (const auto& [text, megabytes] : cases) {
    const BudgetVariable variable(text);
    EXPECT_EQ(MemoryBudgetFloor(), megabytes * kMiB) << (text != nullptr ? text : "(unset)");
  }
  const BudgetVariable unset(nullptr);
  EXPECT_EQ(MemoryBudgetFor(1000), 1024 * kMiB + 4000);
  if constexpr (sizeof(std::size_t) == 8) {
    EXPECT_EQ(MemoryBudgetFor(UINTMAX_MAX), std::size_t{1} << 60) << "saturates instead of wrapping";
  }
}

}  // namespace
}  // namespace talvorin
