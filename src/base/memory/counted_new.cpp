// The program's operator new and delete, counting live bytes so that the memory budget
// (memory_budget.h) covers what the readers allocate through the standard library, not only bulk
// memory. Replacing them is process-wide: the programs link this file, and so do the budget's
// own tests and the fuzz targets; the unit tests of the sanitizer build do not, so that
// AddressSanitizer keeps its own operators there and with them its new/delete mismatch check.
//
// Every plain form is replaced, so that no block is freed by a runtime's own operator delete that
// did not allocate it. The aligned forms are left to the runtime, which pairs them.
#include <cstddef>
#include <cstdlib>
#include <new>

#include <malloc.h>  // the size of a malloc block: _msize on Windows, malloc_usable_size elsewhere

#include "base/memory/memory_budget.h"

#if defined(_WIN32)
#define TALVORIN_BLOCK_SIZE _msize
#else
#define TALVORIN_BLOCK_SIZE malloc_usable_size
#endif

namespace {

void* Allocate(std::size_t size) {
  talvorin::CheckBudget(size);  // before the allocation: a hostile size never reaches malloc
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  talvorin::CountCheckedBytes(TALVORIN_BLOCK_SIZE(block));
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  talvorin::UncountBytes(TALVORIN_BLOCK_SIZE(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
