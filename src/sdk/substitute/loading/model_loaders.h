// Picks the loader for a model file by its extension.
#pragma once

#include <filesystem>
#include <string>

#include "sdk/substitute/loading/load_result.h"

namespace substitute {

[[nodiscard]] LoadResult LoadModel(const std::filesystem::path& file);

// Keeps why the last SUModelCreateFromFile failed (empty after a success), for OpenFailureReason.
void RememberLoadFailure(const std::string& why);

}  // namespace substitute
