// Why Assimp could not read a file, in terms the user can act on. Its readers' own reasons are
// often vague ("malformed XML", "No suitable reader found"); what the file itself shows is added.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/substitute/loading/assimp/open_formats.h"

namespace substitute {

// The reason to report for a file of `format` (its `bytes`) that Assimp refused with `reason`.
[[nodiscard]] std::string ExplainAssimpFailure(OpenFormat format, std::string_view bytes, std::string_view reason);

// The number of the first OBJ line, from 1, that names a material library ending in "://" at its
// line's end ("mtllib x://"): Assimp's OBJ reader crashes on it, so such a file is refused before
// it is read. Nothing where there is none.
[[nodiscard]] std::optional<std::size_t> ObjLibraryTheReaderStopsOn(std::string_view bytes);

}  // namespace substitute
