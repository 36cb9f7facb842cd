// What a scene loader hands back: a whole scene or a code with the reason, never half a scene.
#pragma once

#include <memory>
#include <string>

#include "sdk/substitute/scene/scene.h"

namespace substitute {

struct LoadResult {
  SUResult code = SU_ERROR_NONE;
  std::unique_ptr<Scene> scene;  // set only when code is kOpened
  std::string why;               // set only on failure: a line for the user
};

[[nodiscard]] LoadResult LoadFailure(SUResult code, std::string why);

}  // namespace substitute
