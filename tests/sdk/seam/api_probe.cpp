// Built by seam_check.sh with the walk layer's include folders: the C API header is there.
#include "sdk/sdk.h"

SUResult SeamProbe() { return SU_ERROR_NONE; }
