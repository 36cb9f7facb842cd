#include "sdk/extensions/texture_stand_ins.h"

namespace talvorin {

// The vendor's SDK takes only the files a model names.
std::vector<std::string> TextureStandIns(SUModelRef) { return {}; }

}  // namespace talvorin
