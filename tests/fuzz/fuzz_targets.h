// The fuzz targets: each takes one input and must neither crash, hang nor trip a sanitizer, and
// checks what always holds of its result. libFuzzer drives them in the fuzz build; the replay
// program runs the kept inputs through them in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvorin::fuzz {

// A scene description, loaded and converted.
int SceneDescription(const std::uint8_t* data, std::size_t size);
// Bytes of any read open format (COLLADA, glTF text or binary, FBX, 3DS, PLY, STL, OFF, OBJ), by
// their look, loaded through Assimp and converted.
int OpenFormat(const std::uint8_t* data, std::size_t size);
// A model file read, checked, and written back to the same bytes when it reads whole.
int ModelFile(const std::uint8_t* data, std::size_t size);
// Text and path conversions.
int Text(const std::uint8_t* data, std::size_t size);
// A texture image (JPEG, PNG or anything else) decoded, and written as a JPEG when small.
int Image(const std::uint8_t* data, std::size_t size);
// Bytes decoded as a TGA image, which has no signature to be told by.
int TgaImage(const std::uint8_t* data, std::size_t size);
// Bytes decoded as a BMP image.
int BmpImage(const std::uint8_t* data, std::size_t size);
// Bytes decoded as a GIF image (its first frame, through giflib).
int GifImage(const std::uint8_t* data, std::size_t size);

// Bytes read as a scene handed back by the open formats' reader process, then converted.
int SceneHandback(const std::uint8_t* data, std::size_t size);

// A SketchUp file, loaded and converted.
int SkpFile(const std::uint8_t* data, std::size_t size);
// The records of a SketchUp 2021+ file's model.dat, read into a scene and converted.
int SkpModelDat(const std::uint8_t* data, std::size_t size);

using Target = int (*)(const std::uint8_t*, std::size_t);

// The target of that name ("scene_description", "open_format", "model_file", "text", "image",
// "tga_image", "bmp_image", "gif_image", "scene_handback", "skp_file", "skp_model_dat" where SketchUp files
// are read), or null.
Target TargetNamed(std::string_view name);

}  // namespace talvorin::fuzz
