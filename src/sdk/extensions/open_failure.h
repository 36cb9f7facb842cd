// Why the last SUModelCreateFromFile failed, in words for the user: a line, or empty when the SDK
// gives only its code (the vendor's does). The C API has no such call; our SDK layer adds it, so
// that front ends can say more than a number.
#pragma once

#include <string>

namespace talvorin {

[[nodiscard]] std::string OpenFailureReason();

}  // namespace talvorin
