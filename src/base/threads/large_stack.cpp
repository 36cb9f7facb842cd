/*
 * Runs a job on a thread made for it, with a stack size the caller chooses, and returns when the
 * job is done. The job reaches the thread as an untyped pointer, which RunJob casts back and
 * calls.
 */
#include "base/threads/large_stack.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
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
  // Points at the caller's own function object, not a copy; it stays valid because this function
  // waits for the thread to end.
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
  // Reached only when no thread was started, so the job runs exactly once.
  job();
}

}  // namespace talvorin
