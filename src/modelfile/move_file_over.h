// Moves a finished file over its target in one step, replacing any file there.
#pragma once

#include <filesystem>

namespace talvorin {

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace talvorin
