// Which files the SDK opens as models, by extension: what a front end looks for in a folder. The C
// API has no such call; our SDK layer adds it, as it adds the open failure's reason.
#pragma once

#include <string_view>
#include <vector>

namespace talvorin {

// `extension` in lower case with its dot (".dae").
[[nodiscard]] bool IsModelFileExtension(std::string_view extension);

// Every extension IsModelFileExtension takes, in the order a user is told them.
[[nodiscard]] std::vector<std::string_view> ModelFileExtensions();

}  // namespace talvorin
