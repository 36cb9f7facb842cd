// The substitute's tessellation: ear clipping with the holes bridged in. Whatever the loops, every
// index names a loop vertex and the triangles cover the outer loop less the holes, no more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "sdk/substitute/tessellation/tessellation.h"

namespace substitute {
namespace {

using Loop = std::vector<SUPoint3D>;

struct TessellationCase {
  const char* name;
  Loop outer;
  std::vector<Loop> holes;  // clockwise seen from the front, as faces give them
  double area;              // the outer loop's area less the holes'
};

double TriangleArea(const SUPoint3D& a, const SUPoint3D& b, const SUPoint3D& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
  return 0.5 * std::sqrt(x * x + y * y + z * z);
}

class Tessellation : public testing::TestWithParam<TessellationCase> {};

TEST_P(Tessellation, CoversTheOuterLoopLessTheHoles) {
  const TessellationCase& c = GetParam();
  std::vector<LoopPoints> loops{c.outer};
  Loop all = c.outer;
  for (const Loop& hole : c.holes) {
    loops.push_back(hole);
    all.insert(all.end(), hole.begin(), hole.end());
  }
  const std::vector<std::size_t> indices = TriangulateLoops(loops, NewellNormal(c.outer));
  ASSERT_EQ(indices.size() % 3, 0u);
  double area = 0;
  for (std::size_t k = 0; k < indices.size(); k += 3) {
    for (std::size_t j = 0; j < 3; ++j) ASSERT_LT(indices[k + j], all.size()) << "triangle " << k / 3;
    const SUPoint3D &a = all[indices[k]], &b = all[indices[k + 1]], &d = all[indices[k + 2]];
    area += TriangleArea(a, b, d);
    // Counter-clockwise seen from the front (+z here): a positive signed area.
    EXPECT_GE((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0) << "triangle " << k / 3;
  }
  EXPECT_NEAR(area, c.area, 1e-9);
}

Loop Square(double x0, double y0, double size, bool clockwise) {
  Loop loop{{x0, y0, 0}, {x0 + size, y0, 0}, {x0 + size, y0 + size, 0}, {x0, y0 + size, 0}};
  if (clockwise) std::reverse(loop.begin() + 1, loop.end());
  return loop;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tessellation,
    testing::Values(
        TessellationCase{"Convex", {{0, 0, 0}, {4, 0, 0}, {5, 2, 0}, {2, 4, 0}, {-1, 2, 0}}, {}, 16.0},
        TessellationCase{"LShape", {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}, {}, 6.0},
        TessellationCase{"CollinearRun", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0}}, {}, 6.0},
        TessellationCase{"RepeatedPoint", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {}, 4.0},
        TessellationCase{"TwoHoles", Square(0, 0, 10, false), {Square(1, 1, 2, true), Square(6, 5, 3, true)},
                         100.0 - 4.0 - 9.0},
        TessellationCase{"HoleTouchingTheOuterLoop", Square(0, 0, 10, false), {Square(0, 4, 2, true)}, 96.0},
        // From a floor plan in a SketchUp file: the three right corners of the outline stand in
        // one line but for rounding (1e-10), and a hole's corner stands level with the middle
        // one. Taken at their bits, the bridges crossed and holes were drawn filled.
        TessellationCase{"CornersInLineButForRounding",
                         {{-70.866141732307369, -633.85826771648726, 15.748031496062993},
                          {137.79527559053895, -476.37795275585677, 15.748031496063049},
                          {137.79527559054804, -251.96850393695399, 15.748031496062993},
                          {137.79527559059534, -110.23622047236631, 15.748031496062993}},
                         {{{70.86614173228736, -468.50393700781581, 15.748031496062993},
                           {70.86614173228736, -318.89763779522582, 15.748031496062993},
                           {129.92125984258018, -318.89763779523696, 15.748031496062993}},
                          {{129.92125984254017, -251.96850393695399, 15.748031496062993},
                           {129.92125984253107, -311.02362204719361, 15.748031496062993},
                           {70.866141732292817, -311.02362204719429, 15.748031496062993}}},
                         32038.564077119743},
        // From a pavilion's roof: two holes bridge to the same outer corner, the second along a
        // ray that meets that corner itself; it must leave from the copy the first bridge made on
        // its side, or the bridges cross.
        TessellationCase{"SecondBridgeToOneCorner",
                         {{1559.0551181102369, 944.88188976378046, 379.5275590551181},
                          {1968.5039370078741, 708.66141732283472, 379.5275590551181},
                          {2377.9527559055114, 944.88188976377967, 379.5275590551181},
                          {1968.7312191896312, 1653.412182750963, 379.5275590551181}},
                         {{{2069.6850393700784, 883.78179911994516, 379.5275590551181},
                           {2069.6850393700784, 769.761507966669, 379.5275590551181},
                           {1970.8674537039058, 826.77165354330714, 379.5275590551181}},
                          {{1761.4160108630231, 944.88188976377955, 379.5275590551181},
                           {1662.5984251968503, 887.87174418714142, 379.5275590551181},
                           {1662.59842519685, 1001.8920353404177, 379.5275590551181}}},
                         375559.87516846508}),
    [](const testing::TestParamInfo<TessellationCase>& info) { return std::string(info.param.name); });

// Holes that cross each other cannot all be cut: each is tried beside those kept, and one that
// cannot be cut is drawn filled, rather than the face covered by a fan that overlaps itself (82
// here, more than the outline less the holes kept).
TEST(Tessellation, AHoleThatCrossesAnotherIsDrawnFilled) {
  const Loop outer = Square(0, 0, 10, false);
  const std::vector<Loop> holes = {Square(1, 1, 5, true), Square(3, 3, 5, true), Square(7, 1, 1, true)};
  std::vector<LoopPoints> loops{outer};
  Loop all = outer;
  for (const Loop& hole : holes) {
    loops.push_back(hole);
    all.insert(all.end(), hole.begin(), hole.end());
  }
  const std::vector<std::size_t> indices = TriangulateLoops(loops, NewellNormal(outer));
  double area = 0;
  for (std::size_t k = 0; k + 2 < indices.size(); k += 3) area += TriangleArea(all[indices[k]], all[indices[k + 1]], all[indices[k + 2]]);
  EXPECT_NEAR(area, 100.0 - 25.0 - 1.0, 1e-9);  // the second hole, which crosses the first, filled
}

// Large rings are searched through a z-order index; the triangles must be those of the search
// through every vertex. Random stars (reflex corners everywhere), with holes and repeated points.
TEST(Tessellation, IndexedSearchGivesTheSameTriangles) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 60; ++round) {
    const int corners = 64 + round * 13;
    Loop outer;
    for (int i = 0; i < corners; ++i) {
      const double angle = 2 * std::numbers::pi * i / corners;
      const double radius = 50 + 50 * unit(random);
      outer.push_back({std::round(radius * std::cos(angle)), std::round(radius * std::sin(angle)), 0});
    }
    std::vector<Loop> holes;
    if (round % 3 == 1) holes.push_back(Square(-10, -10, 5, true));
    if (round % 3 == 2) holes.push_back(Square(5, 5, 4, true)), holes.push_back(Square(-20, 10, 3, true));
    std::vector<LoopPoints> loops{outer};
    for (const Loop& hole : holes) loops.push_back(hole);
    const SUVector3D normal{0, 0, round % 2 == 0 ? 1.0 : -1.0};
    const auto indexed = TriangulateLoops(loops, normal, 0);
    EXPECT_EQ(indexed, TriangulateLoops(loops, normal, SIZE_MAX)) << "round " << round;
    EXPECT_FALSE(indexed.empty());
  }
}

// Many holes are bridged and clipped through a grid: aligned or placed at random, the triangles
// cover the face less its holes exactly, as those of walking the ring do.
TEST(Tessellation, ManyHolesThroughTheGridCoverTheFace) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(0.0, 0.5);
  for (const bool jittered : {false, true}) {
    const int side = jittered ? 20 : 60;
    const Loop outer = Square(0, 0, 3.0 * side, false);
    std::vector<Loop> holes;
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        holes.push_back(jittered ? Square(3.0 * i + 0.5 + jitter(random), 3.0 * j + 0.5 + jitter(random), 1.5, true)
                                 : Square(3.0 * i + 1, 3.0 * j + 1, 1, true));
      }
    }
    std::vector<LoopPoints> loops{outer};
    Loop all = outer;
    for (const Loop& hole : holes) {
      loops.push_back(hole);
      all.insert(all.end(), hole.begin(), hole.end());
    }
    const double holeArea = jittered ? 1.5 * 1.5 : 1.0;
    for (const std::size_t gridFrom : {std::size_t{0}, std::size_t{SIZE_MAX}}) {
      const auto indices = TriangulateLoops(loops, {0, 0, 1}, kIndexFrom, gridFrom);
      double area = 0;
      for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
        area += TriangleArea(all[indices[k]], all[indices[k + 1]], all[indices[k + 2]]);
      }
      EXPECT_NEAR(area, 9.0 * side * side - holeArea * side * side, 1e-6) << jittered << " " << gridFrom;
      // Every hole adds two triangles: no corner is left out.
      EXPECT_EQ(indices.size() / 3, all.size() + 2 * holes.size() - 2) << jittered << " " << gridFrom;
    }
  }
}

// Twice the triangle's area, signed: positive where it turns counter-clockwise about `normal`.
double TwiceFacingArea(const SUPoint3D& a, const SUPoint3D& b, const SUPoint3D& c, SUVector3D normal) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  return ((uy * vz - uz * vy) * normal.x + (uz * vx - ux * vz) * normal.y + (ux * vy - uy * vx) * normal.z) / length;
}

// A warped quad, its corners lifted alternately off a plane tilted 40 degrees from level: seen
// along z (the nearest axis) its outline crosses itself, in its own plane it is a 10 x 1
// rectangle, which its two triangles must cover.
TEST(Tessellation, WarpedFaceIsCutInItsOwnPlane) {
  const double c = std::cos(40 * std::numbers::pi / 180), s = std::sin(40 * std::numbers::pi / 180);
  auto lifted = [&](double u, double v, double w) { return SUPoint3D{u, v * c - w * s, v * s + w * c}; };
  const Loop warped{lifted(0, 0, 1), lifted(10, 0, -1), lifted(10, 1, 1), lifted(0, 1, -1)};
  const SUVector3D normal = NewellNormal(warped);
  const std::vector<std::size_t> indices = TriangulateLoops({warped}, normal);
  ASSERT_EQ(indices.size(), 6u);
  double area = 0;
  for (std::size_t k = 0; k < indices.size(); k += 3) {
    const double twice = TwiceFacingArea(warped[indices[k]], warped[indices[k + 1]], warped[indices[k + 2]], normal);
    EXPECT_GT(twice, 0) << "triangle " << k / 3 << " faces away";
    area += twice / 2;
  }
  EXPECT_NEAR(area, 10.0, 1e-9);
}

// A flat outline that crosses itself: ear clipping cannot finish it in any projection, and both of
// its lobes must still be covered, by triangles turned to the front.
TEST(Tessellation, CrossingOutlineLeavesNoOpening) {
  const Loop crossing{{4, 6, 0}, {2, 3, 0}, {3, 3, 0}, {0, 6, 0}};  // lobes meet at (2.4, 3.6)
  const SUVector3D normal = NewellNormal(crossing);
  const std::vector<std::size_t> indices = TriangulateLoops({crossing}, normal);
  for (std::size_t k = 0; k < indices.size(); k += 3) {
    EXPECT_GT(TwiceFacingArea(crossing[indices[k]], crossing[indices[k + 1]], crossing[indices[k + 2]], normal), 0)
        << "triangle " << k / 3 << " faces away";
  }
  const SUVector3D up{0, 0, 1};
  for (const SUPoint3D inside : {SUPoint3D{2.467, 3.2, 0}, SUPoint3D{2.133, 5.2, 0}}) {
    bool covered = false;
    for (std::size_t k = 0; k < indices.size() && !covered; k += 3) {
      const SUPoint3D &a = crossing[indices[k]], &b = crossing[indices[k + 1]], &d = crossing[indices[k + 2]];
      const double ab = TwiceFacingArea(a, b, inside, up), bd = TwiceFacingArea(b, d, inside, up),
                   da = TwiceFacingArea(d, a, inside, up);
      covered = (ab >= 0 && bd >= 0 && da >= 0) || (ab <= 0 && bd <= 0 && da <= 0);
    }
    EXPECT_TRUE(covered) << "(" << inside.x << ", " << inside.y << ") is left open";
  }
}

// The triangles of `loops` into `indices`, and the processor seconds that took (a busy machine
// does not change them).
double CpuSecondsOf(const std::vector<LoopPoints>& loops, std::vector<std::size_t>& indices) {
  const std::clock_t start = std::clock();
  indices = TriangulateLoops(loops, {0, 0, 1});
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// Each triangle names one of `corners` points (`at` gives it) and faces +z, or is a sliver.
template <typename At>
void ExpectFacingUp(const std::vector<std::size_t>& indices, std::size_t corners, At at) {
  ASSERT_FALSE(indices.empty());
  for (std::size_t k = 0; k < indices.size(); k += 3) {
    ASSERT_LT(indices[k], corners);
    EXPECT_GE(TwiceFacingArea(at(indices[k]), at(indices[k + 1]), at(indices[k + 2]), {0, 0, 1}), 0)
        << "triangle " << k / 3 << " faces away";
  }
}

// A loop that goes round the same three corners again and again (two bytes a corner in a file, by
// back-references): every ear test meets every copy of the corners. Cut in about the time of a
// loop of as many distinct corners, and covered by triangles turned to the front. Bounded in
// processor time, which a busy machine does not change.
TEST(Tessellation, ALoopRoundTheSameCornersCostsItsLength) {
  constexpr std::size_t kCorners = 60000;
  const SUPoint3D corners[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  Loop round;
  for (std::size_t i = 0; i < kCorners; ++i) round.push_back(corners[i % 3]);
  Loop circle;
  for (std::size_t i = 0; i < kCorners; ++i) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(i) / kCorners;
    circle.push_back({10 * std::cos(angle), 10 * std::sin(angle), 0});
  }
  std::vector<std::size_t> plain, indices;
  const double control = CpuSecondsOf({circle}, plain);
  const double seconds = CpuSecondsOf({round}, indices);
  EXPECT_LT(seconds, 10 * control + 1.0) << "processor seconds, against " << control << " for a circle";
  ExpectFacingUp(indices, kCorners, [&](std::size_t i) { return round[i]; });
}

// Ten thousand holes that are all the outline itself: every bridge meets all of them. Cut in about
// the time of as many distinct holes, and covered by triangles turned to the front.
TEST(Tessellation, HolesOnTopOfEachOtherCostTheirNumber) {
  constexpr int kHoles = 9999;
  const Loop outline{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  const Loop same{{0, 0, 0}, {0, 10, 0}, {10, 0, 0}};
  std::vector<Loop> distinct;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 100 && distinct.size() < kHoles; ++j) distinct.push_back(Square(1 + 3.0 * i, 1 + 3.0 * j, 1, true));
  }
  const Loop big = Square(0, 0, 300, false);
  std::vector<LoopPoints> spread{big}, stacked{outline};
  for (const Loop& hole : distinct) spread.push_back(hole);
  for (int k = 0; k < kHoles; ++k) stacked.push_back(same);
  std::vector<std::size_t> plain, indices;
  const double control = CpuSecondsOf(spread, plain);
  const double seconds = CpuSecondsOf(stacked, indices);
  EXPECT_LT(seconds, 10 * control + 1.0) << "processor seconds, against " << control << " for distinct holes";
  ExpectFacingUp(indices, 3 * (kHoles + 1), [&](std::size_t i) { return i < 3 ? outline[i] : same[(i - 3) % 3]; });
}

// A spiral band of `turns` turns, 0.1 wide, its turns 0.35 apart, rising `rise` per radian: flat
// for 0, a ramp otherwise.
Loop SpiralBand(double turns, double rise) {
  Loop outer;
  Loop inner;
  const int steps = static_cast<int>(turns * 48);
  for (int i = 0; i <= steps; ++i) {
    const double angle = 2 * std::numbers::pi * turns * i / steps;
    const double r = 1 + 0.35 * angle / (2 * std::numbers::pi);
    outer.push_back({(r + 0.05) * std::cos(angle), (r + 0.05) * std::sin(angle), rise * angle});
    inner.push_back({(r - 0.05) * std::cos(angle), (r - 0.05) * std::sin(angle), rise * angle});
  }
  outer.insert(outer.end(), inner.rbegin(), inner.rend());
  return outer;
}

struct FoldedCase {
  const char* name;
  Loop outer;
};

class FoldedFace : public testing::TestWithParam<FoldedCase> {};

// Warped and degenerate outlines: every corner is in a triangle, and the triangles, added up as
// vectors, make the outline's own vector area, which only triangles that cover it all do. A
// pentagon whose fifth corner is lifted far above one edge of its square folds onto that edge seen
// along its nearest axis, where clipping would lose the square.
TEST_P(FoldedFace, EveryPartIsCovered) {
  const Loop& outer = GetParam().outer;
  const SUVector3D normal = NewellNormal(outer);
  const std::vector<std::size_t> indices = TriangulateLoops({outer}, normal);
  EXPECT_EQ(indices.size(), 3 * (outer.size() - 2));
  std::vector<bool> used(outer.size(), false);
  double sum[3] = {0, 0, 0};
  for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
    const SUPoint3D &a = outer[indices[k]], &b = outer[indices[k + 1]], &c = outer[indices[k + 2]];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    sum[0] += uy * vz - uz * vy;
    sum[1] += uz * vx - ux * vz;
    sum[2] += ux * vy - uy * vx;
    for (std::size_t j = 0; j < 3; ++j) used[indices[k + j]] = true;
  }
  for (std::size_t i = 0; i < outer.size(); ++i) EXPECT_TRUE(used[i]) << "corner " << i << " is in no triangle";
  const double scale = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  EXPECT_NEAR(sum[0], normal.x, 1e-9 * scale);
  EXPECT_NEAR(sum[1], normal.y, 1e-9 * scale);
  EXPECT_NEAR(sum[2], normal.z, 1e-9 * scale);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldedFace,
    testing::Values(FoldedCase{"FoldedPentagon", {{0, 0, 0}, {0.5, 0, 10}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
                    FoldedCase{"FoldedPentagonLiftedFurther", {{0, 0, 0}, {0.5, 0, 1000}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
                    FoldedCase{"AllOnOneLineButOne", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 3, 0}}},
                    FoldedCase{"FlatSpiral", SpiralBand(2.5, 0)},
                    FoldedCase{"SpiralRamp", SpiralBand(2.5, 0.2)}),
    [](const testing::TestParamInfo<FoldedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace substitute
