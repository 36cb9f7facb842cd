// Open 3D formats (COLLADA, glTF, OBJ, FBX, 3DS, PLY, STL and the rest that Assimp reads) as
// scenes, the way the vendor's application would hold them: nodes become groups, meshes placed
// by several nodes become component definitions, polygons become faces, in inches with z up.
#pragma once

#include <filesystem>
#include <string>

#include "sdk/substitute/load_result.h"

namespace substitute {

// True when Assimp reads files with this extension (lower case, with its dot).
bool AssimpReadsExtension(const std::string& extension);

[[nodiscard]] LoadResult LoadWithAssimp(const std::filesystem::path& file);

}  // namespace substitute
