// Code for one thread at a time stops a second entry where assertions are on.
#include <gtest/gtest.h>

#include "base/threads/one_thread_at_a_time.h"

namespace talvorin {
namespace {

TEST(OneThreadAtATimeDeathTest, SecondEntryStopsTheProgram) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are off in this build";
#else
  OneThreadAtATime rule;
  { const OneThreadAtATime::Inside first(rule); }  // entered and left: fine
  const OneThreadAtATime::Inside first(rule);
  EXPECT_DEATH({ const OneThreadAtATime::Inside second(rule); }, "entered by a second thread");
#endif
}

}  // namespace
}  // namespace talvorin
