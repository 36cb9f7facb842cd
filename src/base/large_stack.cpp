#include "base/large_stack.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talvorin {
namespace {

#if defined(_WIN32)
DWORD WINAPI RunJob(void* job) {
  (*static_cast<const std::function<void()>*>(job))();
  return 0;
}
#else
void* RunJob(void* job) {
  (*static_cast<const std::function<void()>*>(job))();
  return nullptr;
}
#endif

}  // namespace

void RunOnLargeStack(std::size_t bytes, const std::function<void()>& job) {
  void* argument = const_cast<std::function<void()>*>(&job);
#if defined(_WIN32)
  // A reservation: the pages are committed as the stack grows into them.
  HANDLE thread = CreateThread(nullptr, bytes, RunJob, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return;
  }
#else
#if defined(__GLIBC__)
  // One heap for the caller and the new thread. Given an arena of its own, the thread would leave
  // what it frees (a parsed document, a reader's temporaries) there, idle, while the caller's
  // next work asks the system for fresh memory; that doubled the walk's time after a load.
  mallopt(M_ARENA_MAX, 1);
  // Small blocks merge with their neighbours when freed. Kept apart instead (glibc's "fast bins"),
  // the million nodes of a parsed document would all be merged at the walk's first large request:
  // a pause of tens of milliseconds in the middle of the conversion, for the loader's garbage.
  mallopt(M_MXFAST, 0);
#endif
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                         pthread_create(&thread, &attributes, RunJob, argument) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
      pthread_join(thread, nullptr);
      return;
    }
  }
#endif
  job();
}

}  // namespace talvorin
