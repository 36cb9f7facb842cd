// model.dat, the model of a SketchUp 2021+ file: its materials, component definitions and the
// top-level entities, read into our scene. Materials are named here and described in their own
// files (material_xml.h); `materialNamed` gives the scene's material of a name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sdk/substitute/loading/skp/tlv.h"
#include "sdk/substitute/scene/scene.h"

namespace substitute {

using MaterialNamed = std::function<Material*(std::string_view name)>;

// Fills `scene`; false, with `why` for the user, when the records are damaged or refer to what
// is not there, or with `placesItself` where a definition places itself (through instances or
// groups). Then the scene is left half-filled, to be dropped.
[[nodiscard]] bool ReadModelDat(Bytes modelDat, const MaterialNamed& materialNamed, Scene& scene, std::string& why,
                                bool& placesItself);

}  // namespace substitute
