// Open 3D formats (COLLADA, glTF, OBJ, FBX, 3DS, PLY, STL, OFF; see open_formats.h) as scenes,
// the way the vendor's application would hold them: nodes become groups, meshes placed by several
// nodes become component definitions, polygons become faces, in inches with z up.
#pragma once

#include <filesystem>

#include "sdk/substitute/loading/load_result.h"
#include "sdk/substitute/scene/scene_sink.h"

namespace substitute {

// Which reader takes a glTF file: cgltf wherever it makes the scene Assimp would
// (gltf_with_cgltf.h), as the program reads; or Assimp always, for the tests that hold the two
// to the same model files.
enum class GltfReader { CgltfWhereAlike, AssimpOnly };

[[nodiscard]] LoadResult LoadWithAssimp(const std::filesystem::path& file,
                                        GltfReader gltf = GltfReader::CgltfWhereAlike);

// The same, with the scene's objects put into `sink` as they are made: a result without a scene,
// whose code says whether the objects put there make the whole scene.
[[nodiscard]] LoadResult LoadWithAssimp(const std::filesystem::path& file, SceneSink& sink,
                                        GltfReader gltf = GltfReader::CgltfWhereAlike);

}  // namespace substitute
