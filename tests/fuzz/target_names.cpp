/*
 * Maps a fuzz target's name to its function by exact comparison and gives null for a name it does
 * not know; the two skp names are known only where TALVORIN_WITH_SKP is defined.
 */
#include "fuzz_targets.h"

namespace talvorin::fuzz {

Target TargetNamed(std::string_view name) {
  if (name == "scene_description") return SceneDescription;
  if (name == "open_format") return OpenFormat;
  if (name == "model_file") return ModelFile;
  if (name == "text") return Text;
  if (name == "image") return Image;
  if (name == "tga_image") return TgaImage;
  if (name == "bmp_image") return BmpImage;
  if (name == "gif_image") return GifImage;
  if (name == "scene_handback") return SceneHandback;
#ifdef TALVORIN_WITH_SKP
  if (name == "skp_file") return SkpFile;
  if (name == "skp_model_dat") return SkpModelDat;
#endif
  return nullptr;
}

}  // namespace talvorin::fuzz
