// cgltf's implementation, compiled once here; gltf_with_cgltf.cpp uses its declarations. It is
// third-party code: it is built without our warnings, which are not ours to fix in it.
#define CGLTF_IMPLEMENTATION
#include <cgltf.h>
