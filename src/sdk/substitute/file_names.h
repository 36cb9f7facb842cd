// File-name handling shared by the substitute's loaders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/text.h"

namespace substitute {

using talvorin::PathFromUtf8;

// ASCII letters in lower case; other bytes as they are.
std::string LowerAscii(std::string text);

// The file name's extension with its dot, in lower case ("" when it has none).
std::string LowerExtension(const std::filesystem::path& file);

}  // namespace substitute
