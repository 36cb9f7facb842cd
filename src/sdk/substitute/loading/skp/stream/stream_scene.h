// The scene of a SketchUp 6 to 2020 file, made from what its object stream held.
#pragma once

#include <string>

#include "sdk/substitute/loading/skp/stream/object_stream.h"
#include "sdk/substitute/scene/scene.h"

namespace substitute {

// Whether a component definition places itself, directly or through others (instances and groups).
[[nodiscard]] bool PlacesItself(const StreamModel& model);

// Fills `scene`; false, with `why` for the user, where the model refers to what is not there.
[[nodiscard]] bool MakeStreamScene(const StreamModel& model, Scene& scene, std::string& why);

}  // namespace substitute
