// Materials, entity ids and textures.
#include "sdk/su_api.h"
#include "sdk/substitute/file_bytes.h"
#include "sdk/substitute/refs.h"
#include "sdk/substitute/texture_image.h"

using namespace substitute;

extern "C" {

// The reference is checked before the output pointer, so a call with both null gets
// SU_ERROR_INVALID_INPUT. Nothing is written on either failure.
SUResult SUMaterialGetColor(SUMaterialRef material, SUColor* color) {
  if (material.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (color == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *color = As<Material>(material)->color;
  return SU_ERROR_NONE;
}

// SU_ERROR_NO_DATA for an untextured material.
SUResult SUMaterialGetTexture(SUMaterialRef material, SUTextureRef* texture) {
  if (material.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (texture == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  Texture* own = As<Material>(material)->texture.get();
  // The caller's reference is left as it was, so it should start out unset if it is tested
  // afterwards instead of the result.
  if (own == nullptr) return SU_ERROR_NO_DATA;
  // The material keeps ownership of the texture; this reference is only good while the material
  // lives.
  texture->ptr = own;
  return SU_ERROR_NONE;
}

// Converts to the Entity type before the pointer loses its type, because SUEntityGetID reads it
// back as an Entity and cannot know that it came from a material.
SUEntityRef SUMaterialToEntity(SUMaterialRef material) { return RefTo<SUEntityRef, Entity>(As<Material>(material)); }

SUResult SUEntityGetID(SUEntityRef entity, int32_t* entity_id) {
  if (entity.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (entity_id == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *entity_id = As<Entity>(entity)->id;
  return SU_ERROR_NONE;
}

// The scales are always reported; width and height only when the image can be read.
SUResult SUTextureGetDimensions(SUTextureRef texture, size_t* width, size_t* height, double* s_scale, double* t_scale) {
  if (texture.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (width == nullptr || height == nullptr || s_scale == nullptr || t_scale == nullptr) {
    return SU_ERROR_NULL_POINTER_OUTPUT;
  }
  const Texture* t = As<Texture>(texture);
  *s_scale = t->sScale;
  *t_scale = t->tScale;
  const auto size = TextureImageSize(*t);
  // Width and height keep whatever the caller had in them, so they must not be read after this
  // result.
  if (!size) return SU_ERROR_NO_DATA;
  *width = static_cast<size_t>(size->width);
  *height = static_cast<size_t>(size->height);
  return SU_ERROR_NONE;
}

SUResult SUTextureWriteToFile(SUTextureRef texture, const char* file_path) {
  if (texture.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (file_path == nullptr) return SU_ERROR_NULL_POINTER_INPUT;
  // Whatever stopped the write, the caller sees the one code SU_ERROR_SERIALIZATION.
  return WriteTextureJpeg(*As<Texture>(texture), PathFromUtf8(file_path)) ? SU_ERROR_NONE : SU_ERROR_SERIALIZATION;
}

}  // extern "C"
