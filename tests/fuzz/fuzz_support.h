// What the fuzz targets share: a private folder for the files they must write, and one conversion.
#pragma once

#include <filesystem>
#include <string_view>

#include "sdk/sdk.h"

namespace talvorin::fuzz {

// A folder of this process's own, made on first use and emptied of what the last input left.
const std::filesystem::path& ScratchFolder();

// Writes `bytes` to `name` in the scratch folder and returns its path.
std::filesystem::path WriteScratch(std::string_view name, std::string_view bytes);

// Converts `model` as the import job would for an input called `inputName` in the scratch folder,
// and checks that the model file written reads back as what was converted.
void ConvertAndCheck(SUModelRef model, std::string_view inputName);

}  // namespace talvorin::fuzz
