// Chunked arrays against a vector holding the same elements: every way in (append, made, push,
// resize, assign) and out (index, iteration, runs) agrees across the chunk boundaries, for an
// element size that divides the chunk bytes and one (44 bytes, like a vertex) that does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "base/memory/bulk_memory.h"
#include "base/memory/chunked_array.h"

namespace talvorin {
namespace {

struct Wide {
  std::int32_t value = 0;
  float rest[10] = {};
};

std::int32_t ValueOf(std::int32_t v) { return v; }
std::int32_t ValueOf(const Wide& w) { return w.value; }
template <typename T>
T Make(std::int32_t v) {
  if constexpr (std::is_same_v<T, Wide>) {
    Wide w;
    w.value = v;
    return w;
  } else {
    return v;
  }
}

template <typename T>
class ChunkedArrayTest : public testing::Test {};
using ElementTypes = testing::Types<std::int32_t, Wide>;
TYPED_TEST_SUITE(ChunkedArrayTest, ElementTypes);

// Every element three ways: by index, by iteration and by runs; the runs are the chunks.
template <typename T>
void ExpectHolds(const ChunkedArray<T>& array, const std::vector<std::int32_t>& expected) {
  ASSERT_EQ(array.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(ValueOf(array[i]), expected[i]) << "index " << i;
  std::size_t i = 0;
  for (const T& item : array) ASSERT_EQ(ValueOf(item), expected[i++]) << "iteration " << i;
  EXPECT_EQ(i, expected.size());
  std::vector<std::int32_t> runs;
  std::size_t chunk = ChunkedArray<T>::kFirstChunk;
  std::size_t count = 0;
  array.ForEachRun([&](const T* run, std::size_t n) {
    EXPECT_LE(n, chunk) << "run " << count;
    for (std::size_t k = 0; k < n; ++k) runs.push_back(ValueOf(run[k]));
    chunk = std::min(2 * chunk, ChunkedArray<T>::kLastChunk);
    ++count;
  });
  EXPECT_EQ(runs, expected);
}

TYPED_TEST(ChunkedArrayTest, GrowsAcrossChunksWithoutMovingWhatIsThere) {
  using T = TypeParam;
  // Past the doubling chunks and three of the largest, ending inside one.
  const std::size_t total = ChunkedArray<T>::kLastChunk * 5 + 7;
  ChunkedArray<T> array;
  std::vector<std::int32_t> expected;
  array.push_back(Make<T>(0));
  expected.push_back(0);
  const T* first = &array[0];
  // Appends in uneven pieces, so that pieces straddle chunk ends.
  std::int32_t next = 1;
  for (std::size_t piece = 1; expected.size() < total; piece = piece % 37 + 5) {
    std::vector<T> items;
    for (std::size_t k = 0; k < piece; ++k) items.push_back(Make<T>(next++));
    if (piece % 2 == 0) {
      array.Append(items.data(), items.size());
    } else {
      array.AppendMade(items.size(), [&](std::size_t k) { return items[k]; });
    }
    for (const T& item : items) expected.push_back(ValueOf(item));
  }
  EXPECT_EQ(&array[0], first);
  ExpectHolds(array, expected);
}

TYPED_TEST(ChunkedArrayTest, ResizeAssignCopyAndMove) {
  using T = TypeParam;
  const std::size_t n = ChunkedArray<T>::kLastChunk * 2 + 3;
  ChunkedArray<T> array;
  array.assign(n, Make<T>(7));
  ExpectHolds(array, std::vector<std::int32_t>(n, 7));

  // Shrinking then growing gives blank elements, not the old ones.
  array.resize(10);
  array.resize(n);
  std::vector<std::int32_t> expected(n, 0);
  std::fill_n(expected.begin(), 10, 7);
  ExpectHolds(array, expected);

  ChunkedArray<T> copy(array);
  EXPECT_TRUE(copy == array);
  copy[n - 1] = Make<T>(5);
  EXPECT_FALSE(copy == array);
  EXPECT_EQ(ValueOf(array[n - 1]), 0) << "a copy has chunks of its own";

  ChunkedArray<T> moved(std::move(copy));
  EXPECT_EQ(ValueOf(moved[n - 1]), 5);
  copy = moved;
  EXPECT_TRUE(copy == moved);
  moved = {Make<T>(1), Make<T>(2)};
  ExpectHolds(moved, {1, 2});
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_FALSE(copy == moved);
}

TEST(BulkMemory, BlocksAreAlignedSeparateAndReused) {
  const std::size_t sizes[] = {1, 63, 64, 1000, 50000};
  std::vector<unsigned char*> blocks;
  for (std::size_t bytes : sizes) {
    auto* block = static_cast<unsigned char*>(BulkAllocate(bytes));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    std::fill_n(block, bytes, static_cast<unsigned char>(bytes));
    blocks.push_back(block);
  }
  // Each block kept its own bytes: none overlaps another.
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    for (std::size_t i = 0; i < sizes[k]; ++i) ASSERT_EQ(blocks[k][i], static_cast<unsigned char>(sizes[k]));
  }
  // A released block serves the next request of its size.
  BulkFree(blocks[3], sizes[3]);
  EXPECT_EQ(BulkAllocate(sizes[3]), blocks[3]);
  // A block larger than a region gets a region of its own, which overlaps no other block.
  const std::size_t huge = std::size_t{20} << 20;
  auto* big = static_cast<unsigned char*>(BulkAllocate(huge));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 64, 0u);
  std::fill_n(big, huge, static_cast<unsigned char>(0xA5));
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    for (std::size_t i = 0; i < sizes[k]; ++i) ASSERT_EQ(blocks[k][i], static_cast<unsigned char>(sizes[k]));
  }
  EXPECT_EQ(std::count(big, big + huge, static_cast<unsigned char>(0xA5)), static_cast<std::ptrdiff_t>(huge));
  BulkFree(big, huge);
  for (std::size_t k = 0; k < blocks.size(); ++k) BulkFree(blocks[k], sizes[k]);
  // Everything went back; the memory serves again, aligned and whole.
  auto* again = static_cast<unsigned char*>(BulkAllocate(1000));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again) % 64, 0u);
  std::fill_n(again, 1000, static_cast<unsigned char>(7));
  EXPECT_EQ(std::count(again, again + 1000, static_cast<unsigned char>(7)), 1000);
  BulkFree(again, 1000);
}

}  // namespace
}  // namespace talvorin
