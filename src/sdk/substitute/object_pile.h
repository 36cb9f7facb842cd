// Scene objects kept in blocks of a thousand that stay where they are as more are added, since
// the C API hands out pointers to them. A deque would allocate a block for every three faces; a
// large model has hundreds of thousands.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace substitute {

template <typename T>
class ObjectPile {
 public:
  ObjectPile() = default;
  ObjectPile(const ObjectPile&) = delete;
  ObjectPile& operator=(const ObjectPile&) = delete;
  ~ObjectPile() {
    for (std::size_t i = 0; i < size_; ++i) std::destroy_at(&At(i));
    for (T* block : blocks_) std::allocator<T>().deallocate(block, kBlock);
  }

  // A new default object at the end.
  T& emplace_back() {
    if (size_ == blocks_.size() * kBlock) {
      blocks_.push_back(nullptr);  // first, so that a failure here leaves no block unowned
      try {
        blocks_.back() = std::allocator<T>().allocate(kBlock);
      } catch (...) {
        blocks_.pop_back();
        throw;
      }
    }
    T* object = std::construct_at(&blocks_[size_ / kBlock][size_ % kBlock]);
    ++size_;
    return *object;
  }

  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kBlock = 1024;
  T& At(std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }

  std::vector<T*> blocks_;
  std::size_t size_ = 0;
};

}  // namespace substitute
