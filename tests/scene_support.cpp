/*
 * Turns a JSON description into a scene of the substitute SDK and hands a scene's root entities to
 * the exporter, so tests need no model file.
 */
#include "scene_support.h"

#include "sdk/substitute/textures/texture_image.h"

#include <gtest/gtest.h>

#include "walk/convert.h"
#include "sdk/substitute/loading/scene_json.h"

namespace talvorin::test {

std::unique_ptr<substitute::Scene> LoadScene(const std::string& json, const std::filesystem::path& base) {
  auto loaded = substitute::ParseSceneDescription(json, base);
  EXPECT_EQ(loaded.code, SU_ERROR_NONE) << loaded.why;
  // As loading a model file does: textures of one image share it.
  if (loaded.scene) substitute::ShareTextureSources(*loaded.scene);
  // A failed expectation above does not stop this function, so callers must check for null before
  // using the scene.
  return std::move(loaded.scene);
}

void WalkScene(SKPExporter& exporter, substitute::Scene& scene) {
  const SUEntitiesRef root{&scene.root};
  const SUMaterialRef none = SU_INVALID;
  exporter.ReadEntities(root, BaseTransform(), none);
}

}  // namespace talvorin::test
