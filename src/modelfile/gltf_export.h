// A model file as a glTF 2.0 binary (.glb), to look at in any glTF viewer.
//
// The model file draws each triangle from the side where its corners run clockwise and gives
// both records of a face the face's front normals; glTF draws counter-clockwise triangles and
// lights them by their normals. So each triangle is written with its corners reversed, and each
// vertex's normal points to the side its triangles show: a viewer then shows every face's front
// and back with their own appearances, lit, and mirrored placements are not inside out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "modelfile/model_records.h"

namespace talvorin {

struct GltfExport {
  bool written = false;
  std::string error;                  // why nothing was written
  std::vector<std::string> warnings;  // what was left out (a texture image that is missing, say)
};

// Writes `model` to `glbFile`: a mesh, a material and a node per record with vertices, below a
// root that turns the model's z up to glTF's y up and its units (decimetres) to metres. Textures
// are taken from `imagesFolder` and embedded.
[[nodiscard]] GltfExport ExportGlb(const BinaryModel& model, const std::filesystem::path& imagesFolder,
                                   const std::filesystem::path& glbFile);

}  // namespace talvorin
