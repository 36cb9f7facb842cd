// Room for a scene's lists of plain values (its faces' texture coordinates) that live as long as
// the scene: taken from blocks of bulk memory, one after the other, and given back only with the
// scene. A model read from another process arrives as hundreds of thousands of such lists; taken
// from the heap, each one cost about as much as everything else done to receive it.
#pragma once

#include <cstddef>
#include <vector>

#include "base/memory/bulk_memory.h"

namespace substitute {

class ValuePile {
 public:
  ValuePile() = default;
  ValuePile(const ValuePile&) = delete;
  ValuePile& operator=(const ValuePile&) = delete;
  ~ValuePile() {
    for (const Block& block : blocks_) talvorin::BulkFree(block.base, block.bytes);
  }

  // `bytes` (more than 0) aligned for any plain value; throws std::bad_alloc, with nothing
  // taken, where the budget or the memory is spent.
  void* Take(std::size_t bytes) {
    bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    if (bytes > left_) {
      const std::size_t blockBytes = bytes > kBlockBytes ? bytes : kBlockBytes;
      blocks_.reserve(blocks_.size() + 1);  // first, so that a block taken is never lost
      char* base = static_cast<char*>(talvorin::BulkAllocate(blockBytes));
      blocks_.push_back(Block{base, blockBytes});
      next_ = base;
      left_ = blockBytes;
    }
    void* taken = next_;
    next_ += bytes;
    left_ -= bytes;
    return taken;
  }

 private:
  static constexpr std::size_t kAlignment = alignof(std::max_align_t);
  static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
  struct Block {
    char* base;
    std::size_t bytes;
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace substitute
