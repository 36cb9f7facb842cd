// An array that grows by adding chunks, so that growing never moves or copies what is already
// there, and whose chunks come from bulk memory. The converted model's records grow side by side
// as the walk meets their faces, and end up holding most of the output: a contiguous vector would
// copy each of them several times on the way, into memory touched afresh each time.
//
// Chunks double from about 1 KiB up to about 4 KiB and stay at that size, so a small array stays
// small and a large one wastes at most one chunk. Larger chunks cost more than they save: the
// model's hundreds of records each leave their last chunk part empty, and in memory of 2 MiB
// pages every byte of it is resident at the peak. Elements are reached by index in constant time,
// or run by run (ForEachRun) where speed matters.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory/bulk_memory.h"

namespace talvorin {

template <typename T>
class ChunkedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  using value_type = T;
  using size_type = std::size_t;

  // Elements of the first chunk and of the largest; both powers of two.
  static constexpr std::size_t kFirstChunk = std::max<std::size_t>(1, std::bit_floor(1024 / sizeof(T)));
  static constexpr std::size_t kLastChunk = std::max(kFirstChunk, std::bit_floor(4096 / sizeof(T)));

  template <typename Item>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Item*;
    using reference = Item&;

    Iterator() = default;
    Iterator(const ChunkedArray* array, std::size_t index) : array_(array), index_(index) { Seat(); }
    reference operator*() const { return *item_; }
    pointer operator->() const { return item_; }
    Iterator& operator++() {
      ++index_;
      if (++item_ == runEnd_) Seat();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    void Seat() {
      if (array_ == nullptr || index_ >= array_->size_) return;
      const auto [chunk, offset] = Locate(index_);
      item_ = array_->chunks_[chunk] + offset;
      runEnd_ = array_->chunks_[chunk] + ChunkSize(chunk);
    }
    const ChunkedArray* array_ = nullptr;
    std::size_t index_ = 0;
    Item* item_ = nullptr;
    Item* runEnd_ = nullptr;
  };
  using iterator = Iterator<T>;
  using const_iterator = Iterator<const T>;

  ChunkedArray() = default;
  ChunkedArray(std::initializer_list<T> items) { Append(items.begin(), items.size()); }
  ChunkedArray(const ChunkedArray& other) { other.ForEachRun([this](const T* run, std::size_t n) { Append(run, n); }); }
  ChunkedArray(ChunkedArray&& other) noexcept { Swap(other); }
  ChunkedArray& operator=(const ChunkedArray& other) {
    if (this != &other) {
      ChunkedArray copy(other);
      Swap(copy);
    }
    return *this;
  }
  ChunkedArray& operator=(ChunkedArray&& other) noexcept {
    ChunkedArray taken(std::move(other));
    Swap(taken);
    return *this;
  }
  ChunkedArray& operator=(std::initializer_list<T> items) {
    clear();
    Append(items.begin(), items.size());
    return *this;
  }
  ~ChunkedArray() { Release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](std::size_t i) {
    const auto [chunk, offset] = Locate(i);
    return chunks_[chunk][offset];
  }
  const T& operator[](std::size_t i) const {
    const auto [chunk, offset] = Locate(i);
    return chunks_[chunk][offset];
  }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  void push_back(const T& item) { Append(&item, 1); }

  // Appends `count` elements from `items`.
  void Append(const T* items, std::size_t count) {
    AppendMade(count, [items](std::size_t k) { return items[k]; });
  }

  // Appends `count` elements made by `make(k)`, k counting from 0.
  template <typename Make>
  void AppendMade(std::size_t count, Make make) {
    std::size_t k = 0;
    while (k < count) {
      T* run = nullptr;
      const std::size_t n = GrowRun(count - k, run);
      for (std::size_t j = 0; j < n; ++j) run[j] = make(k + j);
      k += n;
    }
  }

  // Grows or shrinks to `count` elements; new ones are T{}.
  void resize(std::size_t count) {
    if (count <= size_) {
      size_ = count;
      return;
    }
    AppendMade(count - size_, [](std::size_t) { return T{}; });
  }

  void assign(std::size_t count, const T& item) {
    clear();
    AppendMade(count, [&item](std::size_t) { return item; });
  }

  // Keeps the chunks for reuse.
  void clear() { size_ = 0; }

  // Calls `f(const T* run, std::size_t count)` for each contiguous run, in order.
  template <typename F>
  void ForEachRun(F f) const {
    std::size_t left = size_;
    for (std::size_t chunk = 0; left > 0; ++chunk) {
      const std::size_t n = std::min(left, ChunkSize(chunk));
      f(static_cast<const T*>(chunks_[chunk]), n);
      left -= n;
    }
  }

  // Element by element, bit for bit.
  bool operator==(const ChunkedArray& other) const {
    if (size_ != other.size_) return false;
    auto a = begin();
    auto b = other.begin();
    for (std::size_t i = 0; i < size_; ++i, ++a, ++b) {
      if (std::memcmp(&*a, &*b, sizeof(T)) != 0) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kGrowingChunks = std::countr_zero(kLastChunk / kFirstChunk);
  // Elements held by the chunks that double, before the first of the largest size.
  static constexpr std::size_t kGrowingElements = kLastChunk - kFirstChunk;

  static constexpr std::size_t ChunkSize(std::size_t chunk) {
    return chunk < kGrowingChunks ? kFirstChunk << chunk : kLastChunk;
  }

  static std::pair<std::size_t, std::size_t> Locate(std::size_t i) {
    if (i < kGrowingElements) {
      // Chunk c starts at kFirstChunk * (2^c - 1), so i + kFirstChunk has c above its first bit.
      const std::size_t u = i + kFirstChunk;
      const std::size_t chunk = static_cast<std::size_t>(std::bit_width(u)) - 1 - std::countr_zero(kFirstChunk);
      return {chunk, u - (kFirstChunk << chunk)};
    }
    const std::size_t j = i - kGrowingElements;
    return {kGrowingChunks + j / kLastChunk, j % kLastChunk};
  }

  void AddChunk() {
    const std::size_t n = ChunkSize(chunks_.size());
    chunks_.push_back(nullptr);  // first, so that a failure here leaves no block unowned
    try {
      chunks_.back() = static_cast<T*>(BulkAllocate(n * sizeof(T)));
    } catch (...) {
      chunks_.pop_back();
      throw;
    }
    capacity_ += n;
  }

  // Makes room for up to `wanted` more elements in the last chunk; returns how many it made, the
  // first of them at `run`, already counted in the size.
  std::size_t GrowRun(std::size_t wanted, T*& run) {
    if (size_ == capacity_) AddChunk();
    const auto [chunk, offset] = Locate(size_);
    const std::size_t n = std::min(wanted, ChunkSize(chunk) - offset);
    run = chunks_[chunk] + offset;
    size_ += n;
    return n;
  }

  void Release() noexcept {
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) BulkFree(chunks_[chunk], ChunkSize(chunk) * sizeof(T));
    chunks_.clear();
    size_ = capacity_ = 0;
  }

  void Swap(ChunkedArray& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::vector<T*> chunks_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace talvorin
