// A list that costs one pointer while it has never held anything: for the members of a face that
// most faces leave empty (holes, the file's own normals). A model of a hundred thousand triangles
// would otherwise carry two empty vectors per face, megabytes of the converter's peak memory.
//
// It offers the part of std::vector's interface that the scene's users need. Emptied, it keeps its
// room, as a vector does, so that a face reused for each object sent allocates nothing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace substitute {

template <typename T>
class LeanVector {
 public:
  LeanVector() = default;
  LeanVector(std::initializer_list<T> items) { *this = std::vector<T>(items); }
  LeanVector(const LeanVector& other) { *this = other; }
  LeanVector(LeanVector&&) noexcept = default;
  ~LeanVector() = default;

  LeanVector& operator=(const LeanVector& other) {
    if (this == &other) return *this;
    if (other.empty()) {
      clear();
    } else {
      Items() = *other.items_;
    }
    return *this;
  }
  LeanVector& operator=(LeanVector&&) noexcept = default;
  LeanVector& operator=(std::initializer_list<T> items) { return *this = std::vector<T>(items); }
  LeanVector& operator=(std::vector<T> items) {
    if (items.empty()) {
      clear();
    } else {
      Items() = std::move(items);
    }
    return *this;
  }

  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] std::size_t size() const { return items_ ? items_->size() : 0; }
  [[nodiscard]] const T* data() const { return items_ ? items_->data() : nullptr; }
  [[nodiscard]] T* data() { return items_ ? items_->data() : nullptr; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  T& operator[](std::size_t i) { return (*items_)[i]; }

  void clear() {
    if (items_) items_->clear();
  }
  void resize(std::size_t n) {
    if (n == 0) {
      clear();
    } else {
      Items().resize(n);
    }
  }
  void reserve(std::size_t n) { Items().reserve(n); }
  void assign(std::size_t n, const T& value) {
    if (n == 0) {
      clear();
    } else {
      Items().assign(n, value);
    }
  }
  void push_back(const T& value) { Items().push_back(value); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    return Items().emplace_back(std::forward<Args>(args)...);
  }

 private:
  std::vector<T>& Items() {
    if (!items_) items_ = std::make_unique<std::vector<T>>();
    return *items_;
  }

  std::unique_ptr<std::vector<T>> items_;
};

}  // namespace substitute
