// The scene-description loader: a JSON text form of what the C API offers (see README).
#pragma once

#include <filesystem>
#include <string_view>

#include "sdk/substitute/loading/load_result.h"

namespace substitute {

// Reads a scene description. Texture files are resolved against `baseFolder`.
[[nodiscard]] LoadResult ParseSceneDescription(std::string_view text, const std::filesystem::path& baseFolder);

[[nodiscard]] LoadResult LoadSceneDescription(const std::filesystem::path& file);

// Whether the text starts as a scene description does: an object whose first member is one of
// ours ("version", "materials", "definitions", "entities"). A folder of models may hold other
// JSON files (a run's own report, a package's manifest), which are not models.
[[nodiscard]] bool StartsAsSceneDescription(std::string_view start);

}  // namespace substitute
