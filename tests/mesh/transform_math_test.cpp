// Transform composition and normalisation, against exact bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "walk/skp_exporter.h"

namespace talvorin {
namespace {

// Checks the exporter's matrix product and vector normalisation down to the last bit, so that a
// change of precision or evaluation order shows up even where ordinary equality would hide it. The
// product tests build small matrices from the identity and inspect chosen elements of the result,
// while normalisation runs over a table of inputs and expected outputs. Both rely on the same bit
// comparison, with NaN handled separately.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

SUTransformation Identity() {
  SUTransformation t{};
  t.values[0] = t.values[5] = t.values[10] = t.values[15] = 1.0;
  return t;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal. It also accepts a NaN only when
// the payload matches.
#define EXPECT_SAME_DOUBLE(actual, expected) EXPECT_EQ(Bits(actual), Bits(expected)) << (actual) << " vs " << (expected)

TEST(MultiplyMatrices, IdentityRoundsEveryElementToSingle) {
  SUTransformation m{};
  for (int k = 0; k < 16; ++k) m.values[k] = 0.1 * (k + 1);
  SUTransformation c;
  SKPExporter::multiplyMatrices(Identity(), m, c);
  EXPECT_SAME_DOUBLE(c.values[0], 0.10000000149011612);
  for (int k = 0; k < 16; ++k) EXPECT_SAME_DOUBLE(c.values[k], static_cast<double>(static_cast<float>(m.values[k])));
}

// The exact product 254.0000081 lies between neighbouring floats about 0.000015 apart, and is
// nearer to the upper one.
TEST(MultiplyMatrices, BaseScaleTimesTranslationRoundsEachStep) {
  SUTransformation base{};
  base.values[0] = base.values[5] = base.values[10] = 0.2540000081062317;
  base.values[15] = 1.0;
  SUTransformation move = Identity();
  move.values[12] = 1000.0;
  SUTransformation c;
  SKPExporter::multiplyMatrices(base, move, c);
  EXPECT_SAME_DOUBLE(c.values[12], 254.00001525878906);  // not 254.0000081062317
}

// Translation sits in values[12] to values[14]. Scaling after the move doubles the offset, 2 * 3 =
// 6; scaling before it leaves 3.
TEST(MultiplyMatrices, LeftOperandAppliesLast) {
  SUTransformation scale = Identity();
  scale.values[0] = 2.0;
  SUTransformation move = Identity();
  move.values[12] = 3.0;
  SUTransformation c;
  SKPExporter::multiplyMatrices(scale, move, c);  // move first, then scale
  EXPECT_EQ(c.values[12], 6.0);
  SKPExporter::multiplyMatrices(move, scale, c);  // scale first, then move
  EXPECT_EQ(c.values[12], 3.0);
}

TEST(MultiplyMatrices, NegativeZeroProductsGivePositiveZero) {
  SUTransformation a = Identity();
  a.values[0] = -0.0;
  a.values[4] = -1.0;
  a.values[8] = -1.0;
  a.values[12] = -1.0;
  SUTransformation b{};
  b.values[0] = 5.0;  // a[0] * b[0] = -0.0; a[4] * b[1], a[8] * b[2], a[12] * b[3] = -1 * 0 = -0.0:
                      // only the first sum's + 0.0 makes the element +0.0
  SUTransformation c;
  SKPExporter::multiplyMatrices(a, b, c);
  EXPECT_SAME_DOUBLE(c.values[0], 0.0);
}

// 1e300 is finite as a double but far past the largest float, about 3.4e38, so narrowing gives
// infinity.
TEST(MultiplyMatrices, OverflowBecomesInfinity) {
  SUTransformation a = Identity();
  a.values[0] = 1e300;
  SUTransformation c;
  SKPExporter::multiplyMatrices(a, Identity(), c);
  EXPECT_EQ(c.values[0], std::numeric_limits<double>::infinity());
}

struct NormalizeCase {
  SUPoint3D in;
  SUPoint3D out;
};

class Normalize : public testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, BitForBit) {
  const SUPoint3D r = SKPExporter::normalize(GetParam().in);
  const SUPoint3D& e = GetParam().out;
  // NaN payloads are not part of the rule: compare NaN-ness, else the bits.
  for (auto [got, want] : {std::pair{r.x, e.x}, std::pair{r.y, e.y}, std::pair{r.z, e.z}}) {
    // A NaN result where a number is wanted still fails, because its bits differ from the expected
    // ones.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_SAME_DOUBLE(got, want);
    }
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only the length is narrowed to single precision; the components are divided as doubles. Were
// they narrowed too, 1e-50 would give 0/0 and 1e39 would give inf/inf, both NaN, instead of the
// infinity and zero expected here.
INSTANTIATE_TEST_SUITE_P(Cases, Normalize,
                         testing::Values(NormalizeCase{{3, 4, 0}, {0.6, 0.8, 0.0}},
                                         // The length is the single-precision 1.4142135381698608.
                                         NormalizeCase{{1, 1, 0}, {0.7071067932881648, 0.7071067932881648, 0.0}},
                                         NormalizeCase{{0, 0, 0}, {kNaN, kNaN, kNaN}},
                                         // A length that rounds to zero in single precision.
                                         NormalizeCase{{1e-50, 0, -1e-50}, {kInf, kNaN, -kInf}},
                                         // A length beyond the single-precision range.
                                         NormalizeCase{{1e39, -1e39, 0}, {0.0, -0.0, 0.0}},
                                         NormalizeCase{{0, -0.0, 2}, {0.0, -0.0, 1.0}}));

}  // namespace
}  // namespace talvorin
