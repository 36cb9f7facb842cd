// SketchUp files read by the substitute itself: those of SketchUp 6 to 2020 (one object stream) and
// of SketchUp 2021 and later (a ZIP archive with model.dat and the materials). Versions the reader
// does not know are refused with a reason that names the version.
#pragma once

#include <filesystem>

#include "sdk/substitute/loading/load_result.h"

namespace substitute {

[[nodiscard]] LoadResult LoadSkp(const std::filesystem::path& file);

// Whether reading the file takes our own code alone: the object stream of SketchUp 6 to 2020 does
// (it may be read in the converter's process, as our scene descriptions are); the ZIP archive of
// later versions takes minizip and expat, and a file that is not a SketchUp file is not known to.
[[nodiscard]] bool ReadsWithOurCodeOnly(const std::filesystem::path& file);

}  // namespace substitute
