// Start and end of use, and the model.
#include "sdk/su_api.h"
#include "sdk/extensions/texture_stand_ins.h"
#include "base/text/text.h"
#include "sdk/substitute/loading/model_loaders.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/reader_process.h"
#include "sdk/substitute/c_api/refs.h"

using namespace substitute;

extern "C" {

void SUInitialize(void) {}

// The readers' processes that ended after handing a model back are waited for here, at the end of
// the model's use: none outlives the conversion as a process for the system to reap.
void SUTerminate(void) {
  try {
    WaitForEndedReaders();
  } catch (...) {
    // A lock that cannot be taken: the system reaps them when the program ends.
  }
}

// The reference must come in null, so a model still held is not overwritten. It stays null unless
// loading succeeds.
SUResult SUModelCreateFromFile(SUModelRef* model, const char* file_path) {
  if (model == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (file_path == nullptr) return SU_ERROR_NULL_POINTER_INPUT;
  if (model->ptr != nullptr) return SU_ERROR_OVERWRITE_VALID;
  return Guarded([&] {
    LoadResult loaded = LoadModel(talvorin::PathFromUtf8(file_path));
    // Recorded before the code is tested, so a successful load passes its reason on too; an
    // exception from LoadModel skips this.
    RememberLoadFailure(loaded.why);
    if (loaded.code != kOpened) return loaded.code;
    // Ownership passes from the loader's result to the caller's reference, to be ended by
    // SUModelRelease.
    model->ptr = loaded.scene.release();
    return SU_ERROR_NONE;
  });
}

SUResult SUModelRelease(SUModelRef* model) {
  if (model == nullptr) return SU_ERROR_NULL_POINTER_INPUT;
  if (model->ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  delete As<Scene>(*model);
  // Clearing the reference makes a second release return SU_ERROR_INVALID_INPUT instead of
  // deleting twice.
  model->ptr = nullptr;
  return SU_ERROR_NONE;
}

SUResult SUModelGetEntities(SUModelRef model, SUEntitiesRef* entities) {
  if (model.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (entities == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  // Points into the scene, so it must not be used after SUModelRelease.
  entities->ptr = &As<Scene>(model)->root;
  return SU_ERROR_NONE;
}

}  // extern "C"

namespace talvorin {

std::vector<std::string> TextureStandIns(SUModelRef model) {
  if (model.ptr == nullptr) return {};
  return As<Scene>(model)->textureStandIns;
}

}  // namespace talvorin
