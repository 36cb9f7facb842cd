// The whole conversion of one model: paths, open, walk, save. It runs with no window; the front
// ends supply a Platform.
#pragma once

#include <functional>

#include "app/platform.h"
#include "traversal/skp_exporter.h"

namespace talvorin {

// Returns the process exit status: 1 when anything went wrong that the user was told about
// (everything but the 50 000-polygon warning), else 0. `faceListener` sees every face read.
int RunImport(Platform& platform, std::function<void(const FaceVisit&)> faceListener = {});

// The transform that takes model inches to output units: a uniform scale by the single-precision 0.254.
SUTransformation BaseTransform();

}  // namespace talvorin
