// Where a face's textures fall, as SketchUp places them: a texture it was not told otherwise about
// is projected onto the face's plane along two axes of that plane (the horizontal one first), one
// repeat per texture size; a positioned texture (moved, turned, scaled or distorted with its pins)
// stores its own mapping from texture space to those two axes.
#pragma once

#include <array>
#include <optional>

#include "sdk/substitute/scene/scene.h"

namespace substitute {

// A positioned side's mapping: a 3 x 3 matrix, row by row, from texture space (inches, projective)
// to the face plane's two axes.
using TexturePosition = std::array<double, 9>;

// Gives both sides of `face` (its loops filled) their texture coordinates, from the face's own
// normal as the file stores it. A side with a textured material of its own gets them in repeats of
// that texture; one without, in inches, which the converter scales by the texture it inherits.
void ProjectTextures(Face& face, SUVector3D normal, const std::optional<TexturePosition>& front,
                     const std::optional<TexturePosition>& back);

}  // namespace substitute
