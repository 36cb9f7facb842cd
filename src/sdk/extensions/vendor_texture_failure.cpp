// The vendor's SDK documents one failure of writing a texture's image for a valid texture: the
// file could not be written. Any other code is named as it came.
#include "sdk/extensions/texture_failure.h"

namespace talvorin {

std::string TextureWriteFailureReason(SUResult result) {
  if (result == SU_ERROR_SERIALIZATION) return "cannot write";
  return "cannot write (SketchUp's code " + std::to_string(static_cast<int>(result)) + ")";
}

}  // namespace talvorin
