/*
 * Walks the parsed document from meshes to their primitives and stops at the first whose mode is
 * the integer 2.
 */
#include "sdk/substitute/loading/assimp/gltf_line_loops.h"

#include <nlohmann/json.hpp>

#include "sdk/substitute/loading/assimp/gltf_image_types.h"

namespace substitute {

bool GltfHasLineLoops(std::string_view bytes) {
  const std::string_view text = GltfJsonText(bytes);
  // With exceptions off, text that does not parse gives a discarded value, which is no object, so
  // the lookup below yields end() and the answer is false.
  const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  const auto meshes = document.is_object() ? document.find("meshes") : document.end();
  if (meshes == document.end() || !meshes->is_array()) return false;
  for (const nlohmann::json& mesh : *meshes) {
    const auto primitives = mesh.is_object() ? mesh.find("primitives") : mesh.end();
    if (primitives == mesh.end() || !primitives->is_array()) continue;
    for (const nlohmann::json& primitive : *primitives) {
      const auto mode = primitive.is_object() ? primitive.find("mode") : primitive.end();
      if (mode != primitive.end() && mode->is_number_integer() && *mode == 2) return true;
    }
  }
  return false;
}

}  // namespace substitute
