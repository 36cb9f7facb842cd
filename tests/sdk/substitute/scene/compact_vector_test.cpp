// The compact list against std::vector doing the same: each step of each case leaves both with the
// same elements, through growth, elements of its own given back to it, copies and moves, also
// when its values lie in a scene's pile.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "sdk/substitute/scene/compact_vector.h"

namespace substitute {
namespace {

struct Point {
  double x = 0, y = 0, z = 0;
};

using Compact = CompactVector<Point>;
using Plain = std::vector<Point>;

void ExpectSame(const Compact& got, const Plain& want) {
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got.empty(), want.empty());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
    EXPECT_EQ(got[i].z, want[i].z) << i;
  }
  std::size_t n = 0;
  for (const Point& p : got) EXPECT_EQ(p.x, want[n++].x);
  EXPECT_EQ(n, want.size());
}

struct Step {
  const char* name;
  std::function<void(Compact&)> compact;
  std::function<void(Plain&)> plain;
};

// The same operation on either kind of list.
template <typename Op>
Step Both(const char* name, Op op) {
  return {name, [op](Compact& c) { op(c); }, [op](Plain& p) { op(p); }};
}

TEST(CompactVector, DoesWhatAVectorDoes) {
  const auto fill = [](auto& list, int n) {
    for (int i = 0; i < n; ++i) list.push_back({double(i), double(-i), 0.5 * i});
  };
  const std::vector<Step> steps = {
      Both("push past several growths", [&](auto& l) { fill(l, 37); }),
      // A full list given one of its own elements: it must be read before the room moves.
      Both("push its own first element when full", [](auto& l) {
        while (l.size() < 64) l.push_back({1, 2, 3});
        l.push_back(l[0]);
      }),
      Both("assign many copies of its own element", [](auto& l) { l.assign(300, l[5]); }),
      Both("resize down", [](auto& l) { l.resize(10); }),
      Both("resize up, new elements zero", [](auto& l) { l.resize(20); }),
      Both("reserve keeps the elements", [](auto& l) { l.reserve(1000); }),
      Both("clear", [](auto& l) { l.clear(); }),
      Both("push after clearing", [&](auto& l) { fill(l, 3); }),
      Both("assign a list", [](auto& l) { l = {{7, 8, 9}, {10, 11, 12}}; }),
      {"assign a vector", [](Compact& l) { l = Plain{{4, 5, 6}}; }, [](Plain& l) { l = Plain{{4, 5, 6}}; }},
      Both("assign none", [](auto& l) { l.assign(0, Point{1, 1, 1}); }),
  };
  Compact compact;
  Plain plain;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.compact(compact);
    step.plain(plain);
    ExpectSame(compact, plain);
  }
}

// Values assigned in a pile (from bytes of any alignment) are the pile's: whatever is done to the
// list, it never gives them back (the sanitizers' builds catch a release of pile memory), and once
// it needs room it takes its own, leaving the pile's values as they were.
TEST(CompactVector, ValuesInAPileStayThePiles) {
  const Plain start = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const std::vector<Step> steps = {
      Both("nothing", [](auto&) {}),
      Both("push", [](auto& l) { l.push_back({10, 11, 12}); }),
      Both("push its own element", [](auto& l) { l.push_back(l[1]); }),
      Both("resize down", [](auto& l) { l.resize(1); }),
      Both("resize up", [](auto& l) { l.resize(5); }),
      Both("clear and push", [](auto& l) {
        l.clear();
        l.push_back({0, 0, 1});
      }),
      Both("assign copies of its own element", [](auto& l) { l.assign(4, l[2]); }),
      Both("assign a list", [](auto& l) { l = {{2, 2, 2}}; }),
      Both("write in place", [](auto& l) { l[0].x = 42; }),
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ValuePile pile;
    std::vector<unsigned char> bytes(1 + start.size() * sizeof(Point));
    std::memcpy(bytes.data() + 1, start.data(), start.size() * sizeof(Point));
    Compact compact;
    compact.AssignInPile(pile, bytes.data() + 1, start.size());
    const Point* piled = compact.data();
    Plain plain = start;
    step.compact(compact);
    step.plain(plain);
    ExpectSame(compact, plain);
    if (compact.data() != piled) {
      EXPECT_EQ(piled[2].z, 9.0) << "moving to its own room changed the pile's values";
    }
    Compact copy = compact;
    ExpectSame(copy, plain);
    Compact moved = std::move(compact);
    ExpectSame(moved, plain);
  }
}

TEST(CompactVector, CopiesAndMovesOwnTheirElements) {
  Compact original = {{1, 2, 3}, {4, 5, 6}};
  Compact copy = original;
  copy[0].x = 100;
  EXPECT_EQ(original[0].x, 1);
  Compact& same = original;
  original = same;  // onto itself
  ExpectSame(original, {{1, 2, 3}, {4, 5, 6}});

  Compact moved = std::move(copy);
  ExpectSame(moved, {{100, 2, 3}, {4, 5, 6}});
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  copy.push_back({9, 9, 9});
  ExpectSame(copy, {{9, 9, 9}});
  moved = std::move(copy);
  ExpectSame(moved, {{9, 9, 9}});
}

TEST(CompactVector, ClearingKeepsTheRoom) {
  Compact list;
  list.assign(50, Point{1, 2, 3});
  const Point* room = list.data();
  list.clear();
  list.resize(50);
  EXPECT_EQ(list.data(), room);
  EXPECT_EQ(list[49].x, 0.0) << "grown again, its elements are new";
}

TEST(CompactVector, MoreThanItsCountsHoldIsRefusedBeforeAnyAllocation) {
  Compact list = {{1, 2, 3}};
  EXPECT_THROW(list.resize(std::size_t{1} << 32), std::bad_alloc);
  EXPECT_THROW(list.reserve(SIZE_MAX), std::bad_alloc);
  ExpectSame(list, {{1, 2, 3}});
}

}  // namespace
}  // namespace substitute
