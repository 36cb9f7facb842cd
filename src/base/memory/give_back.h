// Emptying a string so that its memory goes back. Assigning an empty string does not do that:
// the standard library keeps the old block for the next contents (libstdc++ copies a short
// string into it), so a 100 MB texture "freed" that way stays held for as long as its string.
#pragma once

#include <string>

namespace talvorin {

inline void GiveBack(std::string& bytes) noexcept { std::string().swap(bytes); }

}  // namespace talvorin
