/*
 * Sends a model file to the loader its extension selects, and turns down any other with a failure
 * that names the extension. Separately it keeps one failure text, which LoadModel neither sets nor
 * clears: callers do that through RememberLoadFailure.
 */
#include "sdk/substitute/model_loaders.h"

#include "sdk/substitute/file_bytes.h"
#include "sdk/substitute/open_codes.h"
#ifdef TALVORIN_WITH_ASSIMP
#include "sdk/substitute/assimp_loader.h"
#endif
#include "sdk/substitute/scene_json.h"

namespace substitute {
namespace {

// Per thread, so a text remembered on one thread is seen only by calls on that thread.
thread_local std::string lastFailure;

}  // namespace

LoadResult LoadFailure(SUResult code, std::string why) {
  LoadResult result;
  result.code = code;
  result.why = std::move(why);
  return result;
}

LoadResult LoadModel(const std::filesystem::path& file) {
  const std::string ext = LowerExtension(file);
  if (ext == ".json") return LoadSceneDescription(file);
#ifdef TALVORIN_WITH_ASSIMP
  if (AssimpReadsExtension(ext)) return LoadWithAssimp(file);
#endif
  return LoadFailure(kUnsupportedExtension, "files of type \"" + ext + "\" cannot be read");
}

const std::string& LastLoadFailure() { return lastFailure; }

void RememberLoadFailure(const std::string& why) { lastFailure = why; }

}  // namespace substitute
