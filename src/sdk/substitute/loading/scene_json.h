// The scene-description loader: a JSON text form of what the C API offers (see README).
#pragma once

#include <filesystem>
#include <string_view>

#include "sdk/substitute/loading/load_result.h"

namespace substitute {

// Reads a scene description. Texture files are resolved against `baseFolder`.
[[nodiscard]] LoadResult ParseSceneDescription(std::string_view text, const std::filesystem::path& baseFolder);

[[nodiscard]] LoadResult LoadSceneDescription(const std::filesystem::path& file);

}  // namespace substitute
