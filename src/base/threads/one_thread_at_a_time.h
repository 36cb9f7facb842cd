// A check, in builds with assertions (the debug and fuzz builds), that code written for one thread
// at a time (the substitute's pools of tessellations and helpers) is never entered by two at once:
// the second stops the program there instead of corrupting the pool. Where assertions are off it
// costs nothing.
#pragma once

#include <atomic>
#include <cassert>

namespace talvorin {

class OneThreadAtATime {
 public:
  // Marks the rule's code as entered for the scope's life.
  class Inside {
   public:
    explicit Inside([[maybe_unused]] OneThreadAtATime& rule) {
#ifndef NDEBUG
      rule_ = &rule;
      const bool taken = rule.busy_.exchange(true, std::memory_order_acquire);
      assert(!taken && "entered by a second thread while another is inside");
      (void)taken;
#endif
    }
    ~Inside() {
#ifndef NDEBUG
      rule_->busy_.store(false, std::memory_order_release);
#endif
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
#ifndef NDEBUG
    OneThreadAtATime* rule_ = nullptr;
#endif
  };

 private:
#ifndef NDEBUG
  std::atomic<bool> busy_{false};
#endif
};

}  // namespace talvorin
