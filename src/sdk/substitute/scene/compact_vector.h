// A list of plain values in 16 bytes instead of std::vector's 24: a pointer and two 32-bit counts.
// For the lists that every face has (its loops, and each side's texture coordinates): with it a
// side fits in 32 bytes, and a model of a hundred thousand faces keeps megabytes less at the
// walk's peak. It offers the part of std::vector's interface that the scene's users need; a list of
// more than 2^32 - 1 elements is refused as an allocation too large (std::bad_alloc).
//
// Its values may also lie in a scene's value pile (AssignInPile), which owns them: such a list
// has no room of its own (its capacity is 0) beyond the values it holds, and to hold more it moves
// to room of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/substitute/scene/value_pile.h"

namespace substitute {

template <typename T>
class CompactVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  CompactVector() = default;
  CompactVector(std::initializer_list<T> items) { Assign(items.begin(), items.size()); }
  CompactVector(const CompactVector& other) { Assign(other.data(), other.size()); }
  CompactVector(CompactVector&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ~CompactVector() { Release(); }

  CompactVector& operator=(const CompactVector& other) {
    if (this != &other) Assign(other.data(), other.size());
    return *this;
  }
  CompactVector& operator=(CompactVector&& other) noexcept {
    if (this != &other) {
      Release();
      items_ = std::exchange(other.items_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  CompactVector& operator=(std::initializer_list<T> items) {
    Assign(items.begin(), items.size());
    return *this;
  }
  CompactVector& operator=(const std::vector<T>& items) {
    Assign(items.data(), items.size());
    return *this;
  }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const T* data() const { return items_; }
  [[nodiscard]] T* data() { return items_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T& operator[](std::size_t i) { return items_[i]; }

  // Holds copies of the `n` values whose bytes start at `items` (of any alignment), in room taken
  // from `pile`, which must outlive the list.
  void AssignInPile(ValuePile& pile, const void* items, std::size_t n) {
    RefusePastTheCounts(n);
    T* room = n > 0 ? static_cast<T*>(pile.Take(n * sizeof(T))) : nullptr;
    if (n > 0) std::memcpy(room, items, n * sizeof(T));
    Release();
    items_ = room;
    size_ = static_cast<std::uint32_t>(n);
    capacity_ = 0;
  }

  // Emptied, it keeps its room, as a vector does.
  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > Room()) Grow(n);
  }
  void resize(std::size_t n) {
    reserve(n);
    for (std::size_t i = size_; i < n; ++i) new (items_ + i) T{};
    size_ = static_cast<std::uint32_t>(n);
  }
  void assign(std::size_t n, const T& value) {
    const T copy = value;  // `value` may be one of the elements
    reserve(n);
    for (std::size_t i = 0; i < n; ++i) new (items_ + i) T(copy);
    size_ = static_cast<std::uint32_t>(n);
  }
  void push_back(const T& value) {
    const T copy = value;
    if (size_ == Room()) Grow(size_ == 0 ? 4 : 2 * std::size_t{size_});
    new (items_ + size_) T(copy);
    ++size_;
  }

 private:
  void Assign(const T* items, std::size_t n) {
    if (n > Room()) {
      CompactVector fresh;
      fresh.Grow(n);
      if (n > 0) std::memcpy(fresh.items_, items, n * sizeof(T));
      fresh.size_ = static_cast<std::uint32_t>(n);
      *this = std::move(fresh);
      return;
    }
    if (n > 0) std::memmove(items_, items, n * sizeof(T));
    size_ = static_cast<std::uint32_t>(n);
  }

  // More elements than the 32-bit counts hold (or than bytes can be counted) are refused as an
  // allocation too large.
  static void RefusePastTheCounts(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max() || n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
      throw std::bad_alloc();
    }
  }

  // The elements it can hold where they are: its own room, or a pile's values, which are only as
  // many as it holds (its capacity is 0).
  std::size_t Room() const { return capacity_ > 0 ? capacity_ : size_; }

  // Room of its own for at least `n` elements (not fewer than it holds), keeping those there.
  void Grow(std::size_t n) {
    RefusePastTheCounts(n);
    T* items = static_cast<T*>(::operator new(n * sizeof(T)));
    if (size_ > 0) std::memcpy(items, items_, std::size_t{size_} * sizeof(T));
    Release();
    items_ = items;
    capacity_ = static_cast<std::uint32_t>(n);
  }

  // Gives back room of its own; values in a pile stay the pile's.
  void Release() {
    if (capacity_ > 0) ::operator delete(items_);
  }

  T* items_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace substitute
