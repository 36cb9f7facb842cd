/*
 * Parses the input as text straight from memory and converts the scene that results, if there is
 * one.
 */
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sdk/substitute/loading/scene_json.h"

namespace talvorin::fuzz {

int SceneDescription(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = substitute::ParseSceneDescription(text, ScratchFolder());
  if (loaded.scene == nullptr) {
    if (loaded.why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  // Clears what the last input left and puts an empty file under the name converted below.
  WriteScratch("fuzz.json", "");
  ConvertAndCheck(SUModelRef{loaded.scene.get()}, "fuzz.json");
  return 0;
}

}  // namespace talvorin::fuzz
