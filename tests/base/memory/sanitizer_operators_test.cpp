// The sanitizer build's unit tests run with AddressSanitizer's own operator new and delete (the
// counting ones are not linked into them), so a block allocated with new[] and freed with delete
// is reported.
#include <gtest/gtest.h>

namespace talvorin {
namespace {

// Through a pointer the compiler cannot see through, so that it neither warns nor leaves it out.
void (*volatile freeAsScalar)(int*) = [](int* block) { delete block; };

TEST(SanitizerOperatorsDeathTest, NewArrayFreedAsScalarIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(freeAsScalar(new int[4]), "alloc-dealloc-mismatch");
}

}  // namespace
}  // namespace talvorin
