// A model's textures are converted on worker threads from the moment loading ends, so that
// writing a texture file mostly writes bytes that are ready, and every core works on the images
// while the walk goes on. Each source's outcome and bytes depend on its image alone, so the files
// are the same whichever thread converted them, and when.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/memory/memory_budget.h"

namespace substitute {

struct TextureSource;

// How many workers convert a model's `sources` images: one per core the process may run on, at
// most four, and no more than there are images. (A model whose images are small in all gets none:
// see ShareTextureSources.)
[[nodiscard]] unsigned TextureWorkerCount(std::size_t sources);

class TextureWorkers {
 public:
  // How a worker thread is started: std::thread's way, or a test's that fails.
  using StartThread = std::function<std::thread(std::function<void()>)>;

  // Starts `threads` workers that convert `sources` in their order, each within `limit` (the
  // memory budget of the thread that loads the model). Where a thread cannot be started (the
  // system has none to give, or the budget refuses its memory) the workers stop and are joined:
  // every source is then converted by its writer, on the writer's own thread.
  TextureWorkers(std::vector<TextureSource*> sources, talvorin::BudgetLimit limit, unsigned threads,
                 const StartThread& start = {});
  // Stops taking sources and waits for each worker to finish the one it holds.
  ~TextureWorkers();
  TextureWorkers(const TextureWorkers&) = delete;
  TextureWorkers& operator=(const TextureWorkers&) = delete;

  // Makes `source` ready: waits for the worker that converts it, or converts it on this thread
  // when no worker has begun it (so the writer never waits for work that nobody does). A source
  // that the memory budget refused (on a worker, or here beside them) is converted with all the
  // memory the workers leave: none starts another meanwhile, and those at work finish first.
  void Await(TextureSource& source);
  // Every user has written the source: its bytes are let go, and it would be converted again
  // if asked for.
  void Release(TextureSource& source);

 private:
  void Work();
  // The writer's conversion of `source` failed: it waits again, and the workers go on.
  void Fail(std::unique_lock<std::mutex>& lock, TextureSource& source);
  // Stops taking sources and joins every started worker.
  void Stop();

  std::vector<TextureSource*> sources_;
  talvorin::BudgetLimit limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;        // the next source a worker looks at
  std::size_t heldBytes_ = 0;   // bytes of ready sources not yet written by all their users
  std::size_t working_ = 0;     // sources the workers are converting
  bool writerAlone_ = false;    // a writer converts a source given back: the workers wait
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace substitute
