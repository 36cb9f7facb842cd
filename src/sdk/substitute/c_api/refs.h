// Conversions between C API references and the scene objects they point at. A reference is only
// ever made from the matching object (RefTo, by the substitute itself), so the casts restore the
// pointer it was made from.
#pragma once

#include "sdk/substitute/scene/scene.h"

namespace substitute {

template <typename Object, typename Ref>
Object* As(Ref ref) {
  return static_cast<Object*>(ref.ptr);
}

template <typename Ref, typename Object>
Ref RefTo(Object* object) {
  Ref ref{};
  ref.ptr = object;
  return ref;
}

// A drawing element reference points at the DrawingElement base of an instance, group or face.
inline DrawingElement* AsDrawingElement(SUDrawingElementRef ref) { return static_cast<DrawingElement*>(ref.ptr); }

// The body of a C API call that allocates: no exception crosses the C API. Memory refused (by the
// budget or the system) and anything else thrown come out as SU_ERROR_UNKNOWN_EXCEPTION; the
// converter tells the budget's refusal by BudgetRefusedOnThisThread.
template <typename Body>
SUResult Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return SU_ERROR_UNKNOWN_EXCEPTION;
  }
}

// Copies at most `len` items into `out`, reporting the number copied.
template <typename T>
SUResult CopyOut(const std::vector<T>& items, std::size_t len, T out[], std::size_t* count) {
  if (out == nullptr || count == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  const std::size_t n = items.size() < len ? items.size() : len;
  for (std::size_t i = 0; i < n; ++i) out[i] = items[i];
  *count = n;
  return SU_ERROR_NONE;
}

}  // namespace substitute
