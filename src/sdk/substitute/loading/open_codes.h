// What SUModelCreateFromFile of the substitute returns. The values are SketchUp result codes so
// that the converter's message ("Unable to import model, Error code: N") names one of them.
#pragma once

#include "sdk/su_types.h"

namespace substitute {

// The model was read.
constexpr SUResult kOpened = SU_ERROR_NONE;
// The file's extension names no format that the substitute reads.
constexpr SUResult kUnsupportedExtension = SU_ERROR_INVALID_INPUT;
// A component definition contains an instance of itself, directly or through others.
constexpr SUResult kRecursiveDefinition = SU_ERROR_GENERIC;
// The file is missing or cannot be read.
constexpr SUResult kFileUnreadable = SU_ERROR_SERIALIZATION;
// The file was read but is not a model: bad syntax, wrong types, unknown names, bad sizes.
constexpr SUResult kNotAModel = SU_ERROR_MODEL_INVALID;
// The reader that runs in a process of its own failed on the file: it crashed, ran past a limit
// or handed back something that is not a model.
constexpr SUResult kReaderFailed = SU_ERROR_MODEL_INVALID;
// The model is newer than the 2021 reader that the substitute emulates.
constexpr SUResult kVersionNotSupported = SU_ERROR_MODEL_VERSION;

// The newest model version that the substitute reads.
constexpr int kNewestVersion = 2021;

}  // namespace substitute
