#include "sdk/substitute/loading/assimp/gltf_checked_reading.h"

#include <system_error>
#include <thread>

#include "base/limits.h"
#include "base/memory/memory_budget.h"
#include "base/memory/sanitizers.h"
#include "sdk/substitute/loading/assimp/gltf_image_types.h"
#include "sdk/substitute/loading/assimp/gltf_with_cgltf.h"

namespace substitute {
namespace {

void Check(std::string_view bytes, GltfCheckedReading& into) {
  into.imageTypeWithoutSlash = GltfImageTypeWithoutSlash(bytes);
  if (!into.imageTypeWithoutSlash) into.facts = ReadGltfDocumentFacts(bytes);
}

// Whether cgltf reads the file: one the checks refuse is read by no one, one whose JSON Assimp
// would take otherwise is Assimp's.
bool CgltfMayRead(const GltfCheckedReading& reading) {
  const GltfDocumentFacts& facts = reading.facts;
  return !reading.imageTypeWithoutSlash && !facts.tooDeep && facts.extrasDepth <= talvorin::limits::kMaxGltfExtrasDepth &&
         !facts.lineLoops && facts.strictJson && facts.wellTyped;
}

// The checks, then cgltf's reading where they allow it, on this thread.
void InTurn(const std::filesystem::path& model, std::string_view bytes, GltfCheckedReading& reading) {
  Check(bytes, reading);
  if (CgltfMayRead(reading)) reading.cgltfScene = ReadGltfWithCgltf(model, bytes);
}

}  // namespace

GltfCheckedReading CheckAndReadGltf(const std::filesystem::path& model, std::string_view bytes, bool withCgltf) {
  GltfCheckedReading reading;
  if (!withCgltf) {
    Check(bytes, reading);
    return reading;
  }
  // ThreadSanitizer ends a process that starts a thread after being forked from one with several,
  // as the reader's process is: under it, the two run in turn.
  if (talvorin::kThreadSanitized) {
    InTurn(model, bytes, reading);
    return reading;
  }
  // The checks on a thread of their own, under this thread's budget; cgltf here, on this thread's
  // large stack. Anything that stops either while both run (the budget, which the other's memory
  // brought nearer, above all) has both done again, in turn, as if they had never run.
  bool checked = false;
  bool read = false;
  std::thread checker;
  try {
    checker = std::thread([&reading, &checked, bytes, budget = talvorin::ThisThreadsBudget()] {
      try {
        const talvorin::MemoryBudgetScope scope(budget);
        Check(bytes, reading);
        checked = !scope.Exceeded();
      } catch (...) {
        // done again in turn
      }
    });
  } catch (const std::system_error&) {
    // no thread to spare: in turn
  }
  if (checker.joinable()) {
    try {
      const talvorin::MemoryBudgetTrial trial;
      reading.cgltfScene = ReadGltfWithCgltf(model, bytes);
      read = !trial.Refused();
    } catch (...) {
      // done again in turn
    }
    checker.join();
  }
  if (!checked || !read) {
    reading = GltfCheckedReading{};
    InTurn(model, bytes, reading);
  } else if (!CgltfMayRead(reading)) {
    reading.cgltfScene.reset();
  }
  return reading;
}

}  // namespace substitute
