// The open formats that are read (COLLADA, glTF 1 and 2, OBJ, FBX, 3DS, PLY, STL, OFF), by file
// name, and whether a file's bytes look like the format its name says. Only these formats' readers
// ever see a file's bytes, on every platform: a file named .obj that holds another format is
// refused instead of being handed to whichever reader would take it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace substitute {

enum class OpenFormat { Collada, Gltf, Obj, Fbx, Max3ds, Ply, Stl, Off };

// The format read from files with this extension (lower case, with its dot).
[[nodiscard]] std::optional<OpenFormat> OpenFormatFor(std::string_view extension);

// The extensions that name each read format, one of them per format: Assimp's readers of these.
[[nodiscard]] bool IsReadExtension(std::string_view extension);
// The extensions of the formats read, in a fixed order.
[[nodiscard]] std::vector<std::string_view> ReadExtensions();

// The bytes begin the way files of the format do.
[[nodiscard]] bool LooksLike(OpenFormat format, std::string_view bytes);

// A PLY header, up to its "end_header" line, whose "format", "element" and "property" lines are
// well formed (with known types) and whose other lines, but comments, are printable text.
// Assimp's reader can search forever through one that is not.
[[nodiscard]] bool PlyHeaderIsWellFormed(std::string_view bytes);

// Text that starts with a UTF-16 byte order mark has a whole number of 16-bit units. Assimp
// converts such text to UTF-8 in place and runs past the end of an odd one.
[[nodiscard]] bool Utf16TextIsWhole(std::string_view bytes);

// Whether every COLLADA data array (<float_array>, <int_array>, …) says how many values it holds,
// as a whole number above zero: Assimp's reader follows a null pointer for an array without a
// count, or whose count it reads as 0 (no digits, or only zeros), wherever the model reads it.
enum class ColladaArrayCounts {
  Whole,    // every array has a count above zero
  Missing,  // an array has no count
  Zero,     // an array's count is 0, or not a number
};
[[nodiscard]] ColladaArrayCounts CheckColladaArrayCounts(std::string_view bytes);

// The format's name for messages: "COLLADA", "OBJ", ...
[[nodiscard]] const char* FormatName(OpenFormat format);

}  // namespace substitute
