// glTF 2.0 files read with cgltf (the reader Debian's gltfpack is built with) into the very scene
// that Assimp's own glTF reader makes of them: the same meshes, faces, materials, embedded images
// and node tree, bit for bit, so that every later step gives the same model file. Assimp's reader
// builds a whole document tree and copies every buffer; cgltf reads the file where it lies: on the
// benchmark's 190 000-face .glb it reaches the scene in about 60 % of Assimp's time.
//
// Only files whose every part is read alike by both are taken: glTF 2.0 without extensions,
// skins or animations, drawn in triangles from float positions, normals and texture coordinates. Anything else, and anything cgltf refuses, is declined, and Assimp reads the file
// as before, with its own words for whatever it refuses.
#pragma once

#include <assimp/scene.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace substitute {

// Releases a scene made here: each mesh's triangle corners are one array that its faces share
// (Assimp gives each face an array of its own, a small allocation per triangle).
struct CgltfSceneDeleter {
  void operator()(aiScene* scene) const noexcept;
};
using CgltfScene = std::unique_ptr<aiScene, CgltfSceneDeleter>;

// The scene of the glTF file `model` (absolute; `bytes` are its contents, whose JSON text the
// caller found strict), or null where Assimp is to read it. Files it names are read under the
// rules of Assimp's reads (assimp_io.h).
[[nodiscard]] CgltfScene ReadGltfWithCgltf(const std::filesystem::path& model, std::string_view bytes);

}  // namespace substitute
