// A list of plain values in 16 bytes instead of std::vector's 24: a pointer and two 32-bit counts.
// For the members that every face has twice (each side's texture coordinates): with it a side
// fits in 32 bytes, and a model of a hundred thousand faces keeps megabytes less at the walk's
// peak. It offers the part of std::vector's interface that the scene's users need; a list of
// more than 2^32 - 1 elements is refused as an allocation too large (std::bad_alloc).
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
  ~CompactVector() { ::operator delete(items_); }

  CompactVector& operator=(const CompactVector& other) {
    if (this != &other) Assign(other.data(), other.size());
    return *this;
  }
  CompactVector& operator=(CompactVector&& other) noexcept {
    if (this != &other) {
      ::operator delete(items_);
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

  // Emptied, it keeps its room, as a vector does.
  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n);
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
    if (size_ == capacity_) Grow(capacity_ == 0 ? 4 : 2 * std::size_t{capacity_});
    new (items_ + size_) T(copy);
    ++size_;
  }

 private:
  void Assign(const T* items, std::size_t n) {
    if (n > capacity_) {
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

  // Room for at least `n` elements, keeping those there.
  void Grow(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max() || n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
      throw std::bad_alloc();
    }
    T* items = static_cast<T*>(::operator new(n * sizeof(T)));
    if (size_ > 0) std::memcpy(items, items_, std::size_t{size_} * sizeof(T));
    ::operator delete(items_);
    items_ = items;
    capacity_ = static_cast<std::uint32_t>(n);
  }

  T* items_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace substitute
