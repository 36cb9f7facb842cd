// Why SUTextureWriteToFile failed, in words for the user ("not found", "not an image"), told by
// the SDK that chose the code. The C API has no such call; our SDK layer adds it, as it adds the
// open failure's reason, so that a code's meaning is kept where the code is made.
#pragma once

#include <string>

#include "sdk/sdk.h"

namespace talvorin {

[[nodiscard]] std::string TextureWriteFailureReason(SUResult result);

}  // namespace talvorin
