// The face count's arithmetic: it stops at the largest 32-bit value instead of wrapping.
#include <gtest/gtest.h>

#include <cstddef>

#include "base/numbers/int32_wrap.h"

namespace talvorin {
namespace {

TEST(SaturatingAdd, StopsAtTheLargestValue) {
  EXPECT_EQ(SaturatingAdd(0, 5), 5);
  EXPECT_EQ(SaturatingAdd(-5, 3), -2);
  EXPECT_EQ(SaturatingAdd(2147483640, 7), 2147483647);
  EXPECT_EQ(SaturatingAdd(2147483640, 8), 2147483647);
  EXPECT_EQ(SaturatingAdd(-2147483647 - 1, 4294967295u), 2147483647);
  EXPECT_EQ(SaturatingAdd(-2147483647 - 1, 4294967294u), 2147483646);
  EXPECT_EQ(SaturatingAdd(0, static_cast<std::size_t>(-1)), 2147483647);
}

}  // namespace
}  // namespace talvorin
