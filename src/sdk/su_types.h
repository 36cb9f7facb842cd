// Value and reference types of the SketchUp C API, declared from its public documentation.
// Only what the converter uses is declared here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result of every call, declared as the vendor declares it (a named enum with every value of the
// public API) so that C callers and builds that mix our declarations with theirs agree. Only a few
// values matter to the converter: 0 is success, and the model open also distinguishes
// SU_ERROR_MODEL_VERSION (a file newer than the reader understands).
enum SUResult {
  SU_ERROR_NONE = 0,
  SU_ERROR_NULL_POINTER_INPUT = 1,
  SU_ERROR_INVALID_INPUT = 2,
  SU_ERROR_NULL_POINTER_OUTPUT = 3,
  SU_ERROR_INVALID_OUTPUT = 4,
  SU_ERROR_OVERWRITE_VALID = 5,
  SU_ERROR_GENERIC = 6,
  SU_ERROR_SERIALIZATION = 7,
  SU_ERROR_OUT_OF_RANGE = 8,
  SU_ERROR_NO_DATA = 9,
  SU_ERROR_INSUFFICIENT_SIZE = 10,
  SU_ERROR_UNKNOWN_EXCEPTION = 11,
  SU_ERROR_MODEL_INVALID = 12,
  SU_ERROR_MODEL_VERSION = 13,
  SU_ERROR_LAYER_LOCKED = 14,
  SU_ERROR_DUPLICATE = 15,
  SU_ERROR_PARTIAL_SUCCESS = 16,
  SU_ERROR_UNSUPPORTED = 17,
  SU_ERROR_INVALID_ARGUMENT = 18,
  SU_ERROR_ENTITY_LOCKED = 19,
  SU_ERROR_INVALID_OPERATION = 20
};
typedef enum SUResult SUResult;

typedef unsigned char SUByte;

// References are one pointer each; a null pointer is an unset reference.
#define SU_DEFINE_REF(name) \
  typedef struct {          \
    void* ptr;              \
  } name

SU_DEFINE_REF(SUModelRef);
SU_DEFINE_REF(SUEntitiesRef);
SU_DEFINE_REF(SUEntityRef);
SU_DEFINE_REF(SUDrawingElementRef);
SU_DEFINE_REF(SUComponentDefinitionRef);
SU_DEFINE_REF(SUComponentInstanceRef);
SU_DEFINE_REF(SUGroupRef);
SU_DEFINE_REF(SUFaceRef);
SU_DEFINE_REF(SUMaterialRef);
SU_DEFINE_REF(SUTextureRef);
SU_DEFINE_REF(SUMeshHelperRef);
SU_DEFINE_REF(SUTextureWriterRef);
SU_DEFINE_REF(SUStringRef);

#undef SU_DEFINE_REF

#define SU_INVALID \
  { 0 }
#define SUIsValid(ref) ((ref).ptr != 0)
#define SUIsInvalid(ref) ((ref).ptr == 0)
#define SUSetInvalid(ref) ((ref).ptr = 0)

struct SUPoint3D {
  double x;
  double y;
  double z;
};

struct SUVector3D {
  double x;
  double y;
  double z;
};

// 4 x 4, column-major: element 4 * column + row; translation in 12, 13, 14.
struct SUTransformation {
  double values[16];
};

typedef struct {
  SUByte red;
  SUByte green;
  SUByte blue;
  SUByte alpha;
} SUColor;

#ifdef __cplusplus
}
#endif
