#include "sdk/substitute/textures/texture_workers.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/memory/give_back.h"
#include "base/threads/usable_cores.h"
#include "sdk/substitute/textures/texture_image.h"

namespace substitute {
namespace {

// Workers stop taking sources while the bytes that are ready but not yet written pass this: a
// walk that is slow to reach its materials does not make them hold every texture of the model.
constexpr std::size_t kMostHeldBytes = std::size_t{128} << 20;
// A worker keeps the memory of the largest image file it has read up to this size: a 16384² image
// read once does not stay on.
constexpr std::size_t kMostKeptScratch = std::size_t{64} << 20;

}  // namespace

unsigned TextureWorkerCount(std::size_t sources) {
  const unsigned cores = talvorin::UsableCores();
  return static_cast<unsigned>(std::min<std::size_t>({cores, 4, sources}));
}

TextureWorkers::TextureWorkers(std::vector<TextureSource*> sources, talvorin::BudgetLimit limit, unsigned threads,
                               const StartThread& start)
    : sources_(std::move(sources)), limit_(limit) {
  try {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
      threads_.push_back(start ? start([this] { Work(); }) : std::thread([this] { Work(); }));
    }
  } catch (...) {
    // No thread (EAGAIN), or no memory for one: the pool gives up, joining what it started, and
    // the writers convert every source themselves. A constructor that threw would leave running
    // threads to std::thread's destructor, which ends the program.
    Stop();
  }
}

TextureWorkers::~TextureWorkers() { Stop(); }

void TextureWorkers::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void TextureWorkers::Work() {
  std::string scratch;  // the image file's bytes, its memory reused from image to image
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return stopping_ || next_ >= sources_.size() || (heldBytes_ < kMostHeldBytes && !writerAlone_);
    });
    if (stopping_ || next_ >= sources_.size()) return;
    TextureSource& source = *sources_[next_++];
    if (source.state != TextureSource::State::Waiting) continue;
    source.state = TextureSource::State::Working;
    ++working_;
    lock.unlock();
    bool converted = false;
    try {
      const talvorin::MemoryBudgetScope budget(limit_);
      ConvertTextureSource(source, scratch);
      converted = !budget.Exceeded();
      if (scratch.capacity() > kMostKeptScratch) talvorin::GiveBack(scratch);
    } catch (...) {
      // Refused by the memory budget (or failed otherwise): the writer converts it on its own
      // thread, with the memory the others leave, and meets any failure there as it would alone.
    }
    lock.lock();
    --working_;
    if (converted) {
      source.state = TextureSource::State::Ready;
      heldBytes_ += source.jpeg.size();
    } else {
      talvorin::GiveBack(source.jpeg);
      source.state = TextureSource::State::Waiting;
      source.givenBack = true;
    }
    changed_.notify_all();
  }
}

void TextureWorkers::Await(TextureSource& source) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return source.state != TextureSource::State::Working; });
  if (source.state == TextureSource::State::Ready) return;
  source.state = TextureSource::State::Working;
  // Converted here beside the workers; but where the budget refuses it (here or on a worker),
  // again alone, so that whether it fails does not depend on what the others held at the time.
  for (bool alone = source.givenBack;; alone = true) {
    if (alone) {
      writerAlone_ = true;
      changed_.wait(lock, [this] { return working_ == 0; });
    }
    lock.unlock();
    bool refused = false;
    try {
      std::string scratch;
      ConvertTextureSource(source, scratch);
    } catch (const std::bad_alloc&) {
      if (alone) {
        Fail(lock, source);
        throw;
      }
      refused = true;
    } catch (...) {
      Fail(lock, source);
      throw;
    }
    lock.lock();
    if (refused) continue;
    writerAlone_ = false;
    source.state = TextureSource::State::Ready;
    heldBytes_ += source.jpeg.size();
    changed_.notify_all();
    return;
  }
}

void TextureWorkers::Fail(std::unique_lock<std::mutex>& lock, TextureSource& source) {
  lock.lock();
  source.state = TextureSource::State::Waiting;
  writerAlone_ = false;
  changed_.notify_all();
}

void TextureWorkers::Release(TextureSource& source) {
  {
    const std::lock_guard lock(mutex_);
    heldBytes_ -= std::min(heldBytes_, source.jpeg.size());
    talvorin::GiveBack(source.jpeg);
    source.state = TextureSource::State::Done;
  }
  changed_.notify_all();
}

}  // namespace substitute
