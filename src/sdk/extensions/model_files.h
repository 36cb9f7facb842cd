// Which files the SDK opens as models, by extension: what a front end looks for in a folder. The C
// API has no such call; our SDK layer adds it, as it adds the open failure's reason.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace talvorin {

// `extension` in lower case with its dot (".dae").
[[nodiscard]] bool IsModelFileExtension(std::string_view extension);

// Whether a file found in a folder is a model to convert: of a model extension, and, where other
// files share the extension (JSON), starting as a model does. A file named as a model is read
// whatever it holds (or refused with the reason); this is for the files a folder search finds.
[[nodiscard]] bool IsModelFileFound(const std::filesystem::path& file);

// Every extension IsModelFileExtension takes, in the order a user is told them.
[[nodiscard]] std::vector<std::string_view> ModelFileExtensions();

}  // namespace talvorin
