// The vendor's SDK reports an open failure by its code alone.
#include "sdk/extensions/open_failure.h"

namespace talvorin {

std::string OpenFailureReason() { return {}; }

}  // namespace talvorin
