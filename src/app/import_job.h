// The whole import of one model: paths, open, conversion, messages. It runs with no window; the
// front ends supply a Platform.
#pragma once

#include <functional>

#include "app/platform.h"
#include "walk/conversion_observer.h"

namespace talvorin {

// Returns the process exit status: 1 when anything went wrong that the user was told about
// (everything but the 50 000-polygon warning), else 0. `faceListener` sees every face read.
[[nodiscard]] int RunImport(Platform& platform, std::function<void(const FaceVisit&)> faceListener = {});

}  // namespace talvorin
