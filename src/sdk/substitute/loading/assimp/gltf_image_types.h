// The media types of the images a glTF file embeds. Assimp 5.2 takes an embedded image's file
// extension from after the '/' of its media type without looking whether there is one: a type
// such as "image.png" makes it read from address 1 and crash. Such files are refused before it
// reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace substitute {

// The JSON text of a glTF document: a binary file's JSON chunk (in versions 1 and 2 it starts at
// byte 20, its length at byte 12), or the whole of a text file.
[[nodiscard]] std::string_view GltfJsonText(std::string_view bytes);

// The first media type without a '/' that the file gives an embedded image (its "mimeType", or
// the type of a "data:" URI), in a glTF document, text or binary; nothing when there is none or
// the file is no glTF document.
[[nodiscard]] std::optional<std::string> GltfImageTypeWithoutSlash(std::string_view bytes);

}  // namespace substitute
