// Loading a model runs under a memory budget: a file of a few hundred bytes can ask a reader for
// gigabytes (a vertex count of 353 535 235 358, a list that never ends), and the reader should
// fail at the budget instead of taking the machine's memory.
#pragma once

#include <cstddef>
#include <string>

namespace substitute {

// The budget when TALVORIN_MEMORY_BUDGET_MB does not give another one (in megabytes, at least 64).
constexpr std::size_t kDefaultMemoryBudgetMB = 1024;

// The budget in bytes, from the environment or the default.
[[nodiscard]] std::size_t MemoryBudgetBytes();

// While one lives, the allocations of its own thread (through operator new) fail with
// std::bad_alloc once the program's live allocations grow more than `bytes` beyond what they were
// when it began. Other threads are not limited: the progress window never fails for the loader.
class MemoryBudgetScope {
 public:
  explicit MemoryBudgetScope(std::size_t bytes);
  ~MemoryBudgetScope();
  MemoryBudgetScope(const MemoryBudgetScope&) = delete;
  MemoryBudgetScope& operator=(const MemoryBudgetScope&) = delete;

  // Some allocation was refused for the budget.
  [[nodiscard]] bool Exceeded() const;
};

// Counts `bytes` that the scene takes outside operator new (its blocks of bulk memory) as live,
// under the same budget: throws std::bad_alloc where operator new would. UncountBytes gives them
// back when the memory is released.
void CountBytes(std::size_t bytes);
void UncountBytes(std::size_t bytes) noexcept;

// The reason given when loading ran out of its budget.
[[nodiscard]] std::string MemoryBudgetReason();

}  // namespace substitute
