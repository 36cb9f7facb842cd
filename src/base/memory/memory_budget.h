// A conversion runs under a memory budget: a file of a few hundred bytes can ask a reader for
// gigabytes (a vertex count of 353 535 235 358, a list that never ends), and a small model can
// ask the walk for terabytes of records (a large face placed many times). Allocations past the
// budget fail with std::bad_alloc, which the conversion turns into a message naming what
// exceeded it, instead of taking the machine's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/limits.h"

namespace talvorin {

// The budget's floor when TALVORIN_MEMORY_BUDGET_MB does not give another one (in megabytes, at
// least 64).
constexpr std::size_t kDefaultMemoryBudgetMB = limits::kMemoryBudgetFloorMB;
// Beside the floor, each byte of the input file allows this many: a large honest file (a .glb
// with its images inside, read, copied by the reader and held by the scene) needs a few times
// its size, while a small hostile one gets little more than the floor.
constexpr std::size_t kBudgetBytesPerInputByte = limits::kMemoryBudgetBytesPerInputByte;

// The floor in bytes, from the environment or the default.
[[nodiscard]] std::size_t MemoryBudgetFloor();

// The budget for converting an input file of `inputBytes`: the floor plus four bytes per byte.
[[nodiscard]] std::size_t MemoryBudgetFor(std::uintmax_t inputBytes);

// The point that live allocations may not pass; what a thread hands to another that works for it.
struct BudgetLimit {
  std::int64_t liveBytes = 0;  // 0: no budget
  std::size_t bytes = 0;       // the budget's size, for messages
};

// While one lives, the allocations of its own thread (bulk memory, and operator new in the
// programs that count it: see counted_new.cpp) fail with std::bad_alloc once the program's live
// allocations grow more than `bytes` beyond what they were when it began. Other threads are not limited: the progress window never fails
// for the converter. A scope opened inside another on the same thread keeps the outer limit,
// and a refusal inside it counts for the outer one too.
class MemoryBudgetScope {
 public:
  explicit MemoryBudgetScope(std::size_t bytes);
  // Works within another thread's limit (see ThisThreadsBudget).
  explicit MemoryBudgetScope(BudgetLimit limit);
  ~MemoryBudgetScope();
  MemoryBudgetScope(const MemoryBudgetScope&) = delete;
  MemoryBudgetScope& operator=(const MemoryBudgetScope&) = delete;

  // Some allocation was refused for the budget while this scope lived.
  [[nodiscard]] bool Exceeded() const;

 private:
  std::int64_t outerLimit_ = 0;
  std::size_t outerBytes_ = 0;
  bool outerExceeded_ = false;
};

// While one lives, its thread has no budget: what runs inside needs little beyond what is already
// held (writing out the records made), and must not fail because they came near the budget.
class MemoryBudgetPause {
 public:
  MemoryBudgetPause();
  ~MemoryBudgetPause();
  MemoryBudgetPause(const MemoryBudgetPause&) = delete;
  MemoryBudgetPause& operator=(const MemoryBudgetPause&) = delete;

 private:
  std::int64_t limit_;
};

// While one lives, refusals on its thread fail allocations as usual, but are forgotten when it ends
// (where a scope would pass them on to the scope outside it): for work that is done again, alone,
// where it was refused while other work ran beside it.
class MemoryBudgetTrial {
 public:
  MemoryBudgetTrial();
  ~MemoryBudgetTrial();
  MemoryBudgetTrial(const MemoryBudgetTrial&) = delete;
  MemoryBudgetTrial& operator=(const MemoryBudgetTrial&) = delete;

  // Some allocation was refused for the budget while this trial lived.
  [[nodiscard]] bool Refused() const;

 private:
  bool outerExceeded_;
};

// This thread's limit (none outside a scope).
[[nodiscard]] BudgetLimit ThisThreadsBudget();

// Some allocation of this thread was refused for the budget since its innermost scope began: what
// a caller checks when a call that never throws (the C API's) failed, to tell memory from the rest.
[[nodiscard]] bool BudgetRefusedOnThisThread();

// Counts `bytes` taken outside operator new (blocks of bulk memory) as live, under the same
// budget: throws std::bad_alloc where operator new would. UncountBytes gives them back when the
// memory is released.
void CountBytes(std::size_t bytes);
void UncountBytes(std::size_t bytes) noexcept;

// The two halves of CountBytes, for the counting operator new (counted_new.cpp), which checks the
// size asked for before it allocates and then counts the block's real size. CheckBudget throws
// std::bad_alloc, marking the budget exceeded, when `bytes` more would pass this thread's budget.
void CheckBudget(std::size_t bytes);
void CountCheckedBytes(std::size_t bytes) noexcept;

// "N MB (TALVORIN_MEMORY_BUDGET_MB raises it)", for messages that name the budget of `bytes`.
[[nodiscard]] std::string DescribeBudget(std::size_t bytes);

}  // namespace talvorin
