// Scene objects kept in blocks of a thousand that stay where they are as more are added, since
// the C API hands out pointers to them. A deque would allocate a block for every three faces; a
// large model has hundreds of thousands. The blocks are bulk memory (large pages where the system
// has them: a large model's faces take tens of MiB), counted under the loading's memory budget.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/memory/bulk_memory.h"

namespace substitute {

template <typename T>
class ObjectPile {
 public:
  ObjectPile() = default;
  ObjectPile(const ObjectPile&) = delete;
  ObjectPile& operator=(const ObjectPile&) = delete;
  ~ObjectPile() {
    for (std::size_t i = 0; i < size_; ++i) std::destroy_at(&At(i));
    for (T* block : blocks_) talvorin::BulkFree(block, kBlockBytes);
  }

  // A new default object at the end.
  T& emplace_back() {
    if (size_ == blocks_.size() * kBlock) AddBlock();
    T* object = std::construct_at(&blocks_[size_ / kBlock][size_ % kBlock]);
    ++size_;
    return *object;
  }

  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kBlock = 1024;
  static constexpr std::size_t kBlockBytes = kBlock * sizeof(T);
  // Throws std::bad_alloc, with nothing taken, where the budget or the memory is spent.
  void AddBlock() {
    T* block = static_cast<T*>(talvorin::BulkAllocate(kBlockBytes));
    try {
      blocks_.push_back(block);
    } catch (...) {
      talvorin::BulkFree(block, kBlockBytes);
      throw;
    }
  }

  T& At(std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }

  std::vector<T*> blocks_;
  std::size_t size_ = 0;
};

}  // namespace substitute
