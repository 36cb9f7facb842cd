#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sdk/substitute/loading/model_loaders.h"
#include "sdk/substitute/loading/skp/archive/model_dat.h"

namespace talvorin::fuzz {

int SkpFile(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto loaded = substitute::LoadModel(WriteScratch("fuzz.skp", bytes), substitute::ReaderIsolation::ThisProcess);
  if (loaded.scene == nullptr) {
    if (loaded.why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  ConvertAndCheck(SUModelRef{loaded.scene.get()}, "fuzz.skp");
  return 0;
}

// model.dat reaches the reader only through a ZIP archive, whose CRC a mutated file seldom keeps:
// its records are fuzzed here directly, with every material a plain one.
int SkpModelDat(const std::uint8_t* data, std::size_t size) {
  substitute::Scene scene;
  const substitute::MaterialNamed plain = [&](std::string_view name) {
    substitute::Material* material = scene.AddMaterial();
    material->id = static_cast<std::int32_t>(scene.materials.size());
    material->name = name;
    return material;
  };
  std::string why;
  bool placesItself = false;
  if (!substitute::ReadModelDat(std::span(data, size), plain, scene, why, placesItself)) {
    if (why.empty() && !placesItself) std::abort();
    return 0;
  }
  ConvertAndCheck(SUModelRef{&scene}, "fuzz.skp");
  return 0;
}

}  // namespace talvorin::fuzz
