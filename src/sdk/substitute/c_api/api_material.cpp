// Materials, entity ids and textures.
#include <algorithm>
#include <new>
#include <string>

#include "sdk/su_api.h"
#include "base/limits.h"
#include "base/memory/memory_budget.h"
#include "base/text/text.h"
#include "sdk/extensions/texture_failure.h"
#include "sdk/substitute/c_api/refs.h"
#include "sdk/substitute/textures/texture_image.h"

using namespace substitute;

extern "C" {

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
  // The material keeps ownership: the reference borrows its texture, needs no release, and must
  // not be used once the material is gone.
  Texture* own = As<Material>(material)->texture.get();
  if (own == nullptr) return SU_ERROR_NO_DATA;
  texture->ptr = own;
  return SU_ERROR_NONE;
}

// The pointer is converted to the Entity base before it is stored, because SUEntityGetID casts it
// straight back to Entity. Storing the Material pointer untyped would skip any base adjustment. An
// unset material gives an unset entity, which SUEntityGetID refuses.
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
  // All four outputs are required, even from a caller that wants only the scales.
  if (width == nullptr || height == nullptr || s_scale == nullptr || t_scale == nullptr) {
    return SU_ERROR_NULL_POINTER_OUTPUT;
  }
  const Texture* t = As<Texture>(texture);
  *s_scale = t->sScale;
  *t_scale = t->tScale;
  // The scales are set before this point, so they stand even when finding the image size fails or
  // throws. Width and height are then left untouched.
  return Guarded([&] {
    const auto size = TextureImageSize(*t);
    if (!size) return SU_ERROR_NO_DATA;
    *width = static_cast<size_t>(size->width);
    *height = static_cast<size_t>(size->height);
    return SU_ERROR_NONE;
  });
}

// Failures say why by their code (TextureWriteFailureReason below gives each one's words). No
// exception leaves it: the texture fails alone, and the walk goes on.
SUResult SUTextureWriteToFile(SUTextureRef texture, const char* file_path) {
  if (texture.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (file_path == nullptr) return SU_ERROR_NULL_POINTER_INPUT;
  // Refused before the image is read or the path looked at, so nothing is written for such a
  // texture.
  if (As<Texture>(texture)->unsized) return SU_ERROR_MODEL_INVALID;
  TextureWrite written = TextureWrite::CannotWrite;
  try {
    written = WriteTextureJpeg(*As<Texture>(texture), talvorin::PathFromUtf8(file_path));
  } catch (const std::bad_alloc&) {
    // Running out of memory has a code of its own so that TextureWriteFailureReason can name the
    // memory budget. Other exceptions share the code of a failed write.
    return SU_ERROR_UNKNOWN_EXCEPTION;
  } catch (...) {
    return SU_ERROR_SERIALIZATION;
  }
  // The code is all that reaches TextureWriteFailureReason, so each outcome with its own words
  // needs a distinct one. An outcome added here needs its words there too, or it reads as "cannot
  // write".
  switch (written) {
    case TextureWrite::Written:
      return SU_ERROR_NONE;
    case TextureWrite::NotFound:
      return SU_ERROR_NO_DATA;
    case TextureWrite::NotAnImage:
      return SU_ERROR_UNSUPPORTED;
    case TextureWrite::NotAnImageType:
      return SU_ERROR_INVALID_ARGUMENT;
    case TextureWrite::TooLarge:
      return SU_ERROR_OUT_OF_RANGE;
    case TextureWrite::OverPixelBudget:
      return SU_ERROR_INSUFFICIENT_SIZE;
    case TextureWrite::CannotWrite:
      break;
  }
  return SU_ERROR_SERIALIZATION;
}

SUResult SUMaterialGetName(SUMaterialRef material, SUStringRef* name) {
  if (material.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (name == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  // The string must already exist, made by SUStringCreate; its old text is replaced. The copy may
  // allocate, hence Guarded.
  if (name->ptr == nullptr) return SU_ERROR_INVALID_OUTPUT;
  return Guarded([&] {
    *static_cast<std::string*>(name->ptr) = As<Material>(material)->name;
    return SU_ERROR_NONE;
  });
}

// The image file the texture was looked for in; empty for an image held in the model itself, and
// the name the model gives one it should hold and does not.
SUResult SUTextureGetFileName(SUTextureRef texture, SUStringRef* file_name) {
  if (texture.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (file_name == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (file_name->ptr == nullptr) return SU_ERROR_INVALID_OUTPUT;
  const Texture* t = As<Texture>(texture);
  // Embedded() is asked first, so an image held in the model gives empty text whatever the other
  // fields say. Otherwise a set path wins over heldName.
  return Guarded([&] {
    *static_cast<std::string*>(file_name->ptr) =
        t->Embedded() ? "" : (t->file.empty() ? t->heldName : talvorin::Utf8FromPath(t->file));
    return SU_ERROR_NONE;
  });
}

// The caller owns the new, empty string and must hand it to SUStringRelease. A reference that is
// already set is refused, so that its string is not lost.
SUResult SUStringCreate(SUStringRef* out_string_ref) {
  if (out_string_ref == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (out_string_ref->ptr != nullptr) return SU_ERROR_OVERWRITE_VALID;
  return Guarded([&] {
    out_string_ref->ptr = new std::string();
    return SU_ERROR_NONE;
  });
}

SUResult SUStringRelease(SUStringRef* string_ref) {
  // A null argument and an unset reference give the same code here, and so does a second release,
  // since the first one clears the reference.
  if (string_ref == nullptr || string_ref->ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  delete static_cast<std::string*>(string_ref->ptr);
  string_ref->ptr = nullptr;
  return SU_ERROR_NONE;
}

// Counts bytes, not characters: "é" counts as 2. The terminating zero is not included, so a buffer
// for the whole text needs this length plus one.
SUResult SUStringGetUTF8Length(SUStringRef string_ref, size_t* out_length) {
  if (string_ref.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (out_length == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *out_length = static_cast<const std::string*>(string_ref.ptr)->size();
  return SU_ERROR_NONE;
}

// Copies what fits before a terminating zero; the count leaves the zero out.
SUResult SUStringGetUTF8(SUStringRef string_ref, size_t char_array_length, char out_char_array[],
                         size_t* out_number_of_chars_copied) {
  if (string_ref.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  // A length of zero has no room even for the terminating zero, and the subtraction below would
  // wrap round to a huge size.
  if (out_char_array == nullptr || out_number_of_chars_copied == nullptr || char_array_length == 0) {
    return SU_ERROR_NULL_POINTER_OUTPUT;
  }
  const auto* text = static_cast<const std::string*>(string_ref.ptr);
  // One byte is kept back for the zero. For "chair" and an array of 4, n is 3: "cha" is copied,
  // the zero goes to index 3, and 3 is reported with SU_ERROR_NONE.
  const std::size_t n = std::min(text->size(), char_array_length - 1);
  std::copy_n(text->data(), n, out_char_array);
  out_char_array[n] = '\0';
  *out_number_of_chars_copied = n;
  return SU_ERROR_NONE;
}

}  // extern "C"

// The words of each code SUTextureWriteToFile gives, kept beside where they are chosen.
std::string talvorin::TextureWriteFailureReason(SUResult result) {
  switch (result) {
    case SU_ERROR_NO_DATA:
      return "not found";
    case SU_ERROR_UNSUPPORTED:
      return "not an image";
    case SU_ERROR_INVALID_ARGUMENT:
      return "not an image type that is read";
    case SU_ERROR_INSUFFICIENT_SIZE:
      return "past the limit on the pixels decoded for one model";
    case SU_ERROR_MODEL_INVALID:
      return "the model gives it no size to lay it out by (a width or height of zero, below zero or not a number)";
    case SU_ERROR_OUT_OF_RANGE:
      // The shift by 30 turns bytes into whole GB and drops any remainder: 3221225472 bytes would
      // read as 3. Both figures come from the limits, so the text follows when they change.
      return "too large (more than " + std::to_string(talvorin::limits::kMaxImageSide) +
             " pixels wide or high, or a file of more than " +
             std::to_string(talvorin::limits::kMaxImageFileBytes >> 30) + " GB)";
    case SU_ERROR_UNKNOWN_EXCEPTION: {
      // Told on the thread that wrote it, whose budget it is.
      const std::size_t budget = talvorin::ThisThreadsBudget().bytes;
      // A budget of 0 gives no figure to quote, so the words leave it out.
      return budget == 0 ? std::string("needs more memory than the budget")
                         : "needs more memory than the budget of " + talvorin::DescribeBudget(budget);
    }
    // Takes in SU_ERROR_SERIALIZATION and every code not listed, SU_ERROR_NONE among them, so ask
    // for a reason only after a failure.
    default:
      return "cannot write";
  }
}
