// Finds a component definition that places itself, directly or through other definitions or
// groups; walking such a model would never end.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/substitute/scene/scene.h"

namespace substitute {

bool HasDefinitionCycle(const Scene& scene);

// The same search on definitions by index: `placed[d]` lists the definitions that d places.
[[nodiscard]] bool HasPlacementCycle(const std::vector<std::vector<std::uint32_t>>& placed);

}  // namespace substitute
