// The cores a process may run on are those its CPU affinity allows, not the machine's.
#include <gtest/gtest.h>

#include <thread>

#include "base/threads/usable_cores.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace talvorin {
namespace {

TEST(UsableCores, AtLeastOneAndNoMoreThanTheMachineHas) {
  EXPECT_GE(UsableCores(), 1u);
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(UsableCores(), std::thread::hardware_concurrency());
  }
}

#if defined(__linux__)
TEST(UsableCores, FollowTheAffinity) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const int here = sched_getcpu();
  ASSERT_GE(here, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(here, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned onOne = UsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(onOne, 1u) << "held to one core, as `taskset -c N` holds it";
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&before)));
}
#endif

}  // namespace
}  // namespace talvorin
