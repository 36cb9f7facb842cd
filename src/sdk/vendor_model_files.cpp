// The vendor's SDK opens SketchUp models.
#include "sdk/model_files.h"

namespace talvorin {

bool IsModelFileExtension(std::string_view extension) { return extension == ".skp"; }

}  // namespace talvorin
