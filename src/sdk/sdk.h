// The one header conversion code includes for the SketchUp C API. With TALVORIN_VENDOR_SDK the
// vendor's own headers are used (CMake option TALVORIN_VENDOR_SDK_DIR); otherwise our declarations,
// which the substitute implements.
#pragma once

#ifdef TALVORIN_VENDOR_SDK
#include <SketchUpAPI/sketchup.h>
#else
#include "sdk/su_api.h"
#endif
