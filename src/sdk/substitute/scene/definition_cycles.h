// Finds a component definition that places itself, directly or through other definitions or
// groups; walking such a model would never end.
#pragma once

#include "sdk/substitute/scene/scene.h"

namespace substitute {

bool HasDefinitionCycle(const Scene& scene);

}  // namespace substitute
