// Image files that the SDK took for a texture name that the model gives and no file has, found by
// the name's stem (3DS files store names cut to 8.3): "NAME taken as FILE" each, so that the user sees
// which file was taken. The C API has no such call; our SDK layer adds it, as it adds the open
// failure's reason.
#pragma once

#include <string>
#include <vector>

#include "sdk/sdk.h"

namespace talvorin {

[[nodiscard]] std::vector<std::string> TextureStandIns(SUModelRef model);

}  // namespace talvorin
