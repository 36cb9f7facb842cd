// How deep the records of an FBX file nest, text or binary, found by a scan that builds nothing.
// Assimp's FBX readers recurse once per level, so a few megabytes of nested braces (or of nested
// binary records) would take them past any stack; such files are refused before they are read.
#pragma once

#include <cstddef>
#include <string_view>

namespace substitute {

// The deepest nesting of the file's records, or limit + 1 as soon as it goes past `limit`. A
// binary file is scanned as far as its records are well formed: where they stop being so, Assimp
// stops too, before it goes deeper.
[[nodiscard]] std::size_t FbxNestingDepth(std::string_view bytes, std::size_t limit);

}  // namespace substitute
