// The console's worker processes: a task that takes more processor time than each may have ends
// its worker and is reported so; the next task gets a fresh worker, and the pool goes on.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/console/worker_pool.h"

namespace talvorin {
namespace {

TEST(WorkerPool, ATaskPastItsProcessorTimeFailsAloneAndThePoolGoesOn) {
  WorkerPool pool(
      1,
      [](std::size_t task, const std::string&) {
        if (task == 0) {
          // Spins until the system ends it: far past the one second it may have.
          volatile unsigned long long spins = 0;
          const std::clock_t start = std::clock();
          while (std::clock() - start < 60 * CLOCKS_PER_SEC) spins = spins + 1;
        }
        return std::string("done ") + std::to_string(task);
      },
      1);
  for (std::size_t task = 0; task < 3; ++task) {
    ASSERT_TRUE(pool.HasIdleWorker()) << task;
    pool.Give(task, "");
    const WorkerPool::Done done = pool.Wait();
    EXPECT_EQ(done.task, task);
    if (task == 0) {
      EXPECT_FALSE(done.result);
      EXPECT_EQ(done.why, "the conversion used up its 1 seconds of processor time");
    } else {
      ASSERT_TRUE(done.result) << done.why;
      EXPECT_EQ(*done.result, "done " + std::to_string(task)) << "each task gets its second again";
    }
  }
}

}  // namespace
}  // namespace talvorin
