// The vendor's SDK opens SketchUp models.
#include "sdk/extensions/model_files.h"

#include "base/text/text.h"

namespace talvorin {

bool IsModelFileExtension(std::string_view extension) { return extension == ".skp"; }

bool IsModelFileFound(const std::filesystem::path& file) { return IsModelFileExtension(LowerExtension(file)); }

std::vector<std::string_view> ModelFileExtensions() { return {".skp"}; }

}  // namespace talvorin
