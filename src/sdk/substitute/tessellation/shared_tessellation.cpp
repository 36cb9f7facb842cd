#include "sdk/substitute/tessellation/shared_tessellation.h"

#include <memory>
#include <vector>

#include "base/threads/one_thread_at_a_time.h"
#include "sdk/substitute/scene/scene.h"

namespace substitute {
namespace {

// Every tessellation ever made stays here, so that a face's pointer to one is always safe to
// read; it may since hold another face's, which `face` tells. Idle ones beyond a few give their
// vectors back, so what a burst of live helpers took is returned when they go.
constexpr std::size_t kIdleKept = 8;

struct Pool {
  std::vector<std::unique_ptr<SharedTessellation>> all;
  std::vector<SharedTessellation*> idle;
  talvorin::OneThreadAtATime rule;  // see shared_tessellation.h
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

SharedTessellation* UseTessellation(const Face& face) {
  const talvorin::OneThreadAtATime::Inside inside(ThePool().rule);
  SharedTessellation* shared = face.tessellation;
  if (shared == nullptr || shared->face != &face || shared->users == 0) {
    Pool& pool = ThePool();
    if (pool.idle.empty()) {
      pool.all.push_back(std::make_unique<SharedTessellation>());
      shared = pool.all.back().get();
      pool.idle.reserve(pool.all.size());  // so that giving one back never needs memory
    } else {
      shared = pool.idle.back();
      pool.idle.pop_back();
    }
    TessellateFace(face, shared->tessellation);
    shared->face = &face;
    face.tessellation = shared;
  }
  ++shared->users;
  return shared;
}

void EndUse(SharedTessellation* shared) {
  Pool& pool = ThePool();
  const talvorin::OneThreadAtATime::Inside inside(pool.rule);
  if (--shared->users > 0) return;
  shared->face = nullptr;
  if (pool.idle.size() >= kIdleKept) shared->tessellation = Tessellation{};
  pool.idle.push_back(shared);
}

}  // namespace substitute
