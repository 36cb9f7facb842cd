// A glTF file's checks before any reader takes it (the media types of its embedded images and its
// document facts) and cgltf's reading of it, side by side: each only reads the file's bytes, and
// on the benchmark's 190 000-face .glb the checks take a third as long as cgltf's reading, on a
// core that waits meanwhile. cgltf's scene counts only where the checks let cgltf read the file.
#pragma once

#include <assimp/scene.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/substitute/loading/assimp/gltf_document_facts.h"
#include "sdk/substitute/loading/assimp/gltf_with_cgltf.h"

namespace substitute {

struct GltfCheckedReading {
  // An embedded image's media type that is not of the form type/subtype (the file is refused
  // for it); the facts are then not read.
  std::optional<std::string> imageTypeWithoutSlash;
  GltfDocumentFacts facts;
  // cgltf's scene of the file (see gltf_with_cgltf.h), or null: declined, not asked for, or not
  // cgltf's to read (the checks refuse the file, or find JSON that only Assimp takes as it is).
  CgltfScene cgltfScene;
};

// The checks of the glTF file `model` (absolute; `bytes` are its contents), and its reading by
// cgltf where `withCgltf`. Near the memory budget the outcome is the one of doing them in turn: a
// part refused for the budget while both ran is done again alone.
[[nodiscard]] GltfCheckedReading CheckAndReadGltf(const std::filesystem::path& model, std::string_view bytes,
                                                  bool withCgltf);

}  // namespace substitute
