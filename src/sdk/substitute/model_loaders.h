// Picks the loader for a model file by its extension.
#pragma once

#include <filesystem>
#include <string>

#include "sdk/substitute/load_result.h"

namespace substitute {

LoadResult LoadModel(const std::filesystem::path& file);

// Why the last SUModelCreateFromFile failed (empty after a success). Front ends that have a
// console print it after the open message, so the user learns what is wrong.
std::string LastLoadFailure();
void RememberLoadFailure(const std::string& why);

}  // namespace substitute
