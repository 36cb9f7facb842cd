// What a glTF document's JSON says before any reader takes it, read in one pass by RapidJSON, the
// JSON parser of Assimp's glTF reader: whether it draws line loops (mode 2), which Assimp 5.2's
// reader follows a null pointer on when their index list is empty (and which hold no faces
// anyway: such files are refused first), and whether Assimp's reader takes its JSON as it
// stands, which the quick glTF reader (gltf_with_cgltf.h) asks of every file it takes: cgltf's
// JSON reader is more lenient than Assimp's.
#pragma once

#include <cstddef>
#include <string_view>

namespace substitute {

struct GltfDocumentFacts {
  // The whole JSON text is one valid JSON object and nothing else (as RapidJSON reads it with
  // Assimp's flags), with no member given twice.
  bool strictJson = false;
  // Every member that Assimp's reader looks up by a type is of that type (where one is not,
  // Assimp refuses the file and cgltf may not).
  bool wellTyped = false;
  // A primitive of mode 2, by the last of its "mode" members; false where the JSON is not valid
  // (Assimp then says what is wrong with it).
  bool lineLoops = false;
  // How deep the data under "extras" and "extensions" nests (the member's own value is level 1),
  // the deepest anywhere in the document. Assimp's reader copies such data into its metadata in
  // time that doubles with each level (see limits.h).
  std::size_t extrasDepth = 0;
  // The JSON nests deeper than limits::kMaxGltfJsonDepth anywhere: not read further here (the
  // other facts are unknown).
  bool tooDeep = false;
};

// The facts of a glTF document, text or binary.
[[nodiscard]] GltfDocumentFacts ReadGltfDocumentFacts(std::string_view bytes);

}  // namespace substitute
