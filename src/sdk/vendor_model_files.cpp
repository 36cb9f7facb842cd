// The vendor's SDK opens SketchUp models.
#include "sdk/model_files.h"

namespace talvorin {

bool IsModelFileExtension(std::string_view extension) { return extension == ".skp"; }

std::vector<std::string_view> ModelFileExtensions() { return {".skp"}; }

}  // namespace talvorin
