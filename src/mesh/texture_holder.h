// One exported texture: the material it belongs to and the file it was written to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace talvorin {

struct TextureHolder {
  std::int32_t id = 0;      // entity id of the material
  std::u16string fileName;  // without folder, e.g. house0tex.jpg
  // Whether the image was written. One that could not be written keeps its number, so the files
  // after it are named as ever, but no record names it.
  bool written = false;
  // Where the written image waits, under a temporary name, until the model file is in place: a
  // model is then all there or as it was (see PlaceTextures).
  std::filesystem::path waiting;
};

}  // namespace talvorin
