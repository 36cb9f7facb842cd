// Readers of nested formats recurse once per level, and a small hostile file can nest deeper than
// a thread's usual stack holds. Loading runs on a thread with a large stack instead: reserved
// address space, of which only what is used becomes memory.
#pragma once

#include <cstddef>
#include <functional>

namespace talvorin {

// Runs `job` on a new thread with a stack of `bytes` and waits for it. Where no such thread can be
// started, `job` runs on the calling thread.
void RunOnLargeStack(std::size_t bytes, const std::function<void()>& job);

}  // namespace talvorin
