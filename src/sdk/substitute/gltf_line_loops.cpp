/*
 * Tells whether a glTF file, as plain JSON or in binary form, has a mesh primitive drawn as a line
 * loop.
 */
#include "sdk/substitute/gltf_line_loops.h"

#include <nlohmann/json.hpp>

#include "base/little_endian.h"

namespace substitute {

bool GltfHasLineLoops(std::string_view bytes) {
  std::string_view text = bytes;
  // Twenty bytes cover the length field and the start of the JSON; substr cuts a length that runs
  // past the end.
  if (bytes.size() >= 20 && bytes.substr(0, 4) == "glTF") {
    // Binary: its JSON, of the length given at byte 12, starts at byte 20.
    text = bytes.substr(20, talvorin::le::GetU32(reinterpret_cast<const unsigned char*>(bytes.data()) + 12));
  }
  // With exceptions off, text that does not parse gives a discarded value, which is no object, so
  // the answer is false.
  const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  const auto meshes = document.is_object() ? document.find("meshes") : document.end();
  if (meshes == document.end() || !meshes->is_array()) return false;
  for (const nlohmann::json& mesh : *meshes) {
    const auto primitives = mesh.is_object() ? mesh.find("primitives") : mesh.end();
    if (primitives == mesh.end() || !primitives->is_array()) continue;
    for (const nlohmann::json& primitive : *primitives) {
      const auto mode = primitive.is_object() ? primitive.find("mode") : primitive.end();
      // Mode 2 is glTF's LINE_LOOP; a primitive without a mode means triangles.
      if (mode != primitive.end() && mode->is_number_integer() && *mode == 2) return true;
    }
  }
  return false;
}

}  // namespace substitute
