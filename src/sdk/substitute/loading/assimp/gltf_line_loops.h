// glTF primitives drawn as line loops (mode 2). Assimp 5.2's reader of them follows a null pointer
// when their index list is empty, and they hold no faces anyway: files with them are refused
// before it reads them.
#pragma once

#include <string_view>

namespace substitute {

// A glTF document, text or binary, with a primitive of mode 2; false for one that is not valid
// JSON (Assimp says what is wrong with it).
[[nodiscard]] bool GltfHasLineLoops(std::string_view bytes);

}  // namespace substitute
