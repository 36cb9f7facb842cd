// The material files of a SketchUp 2021+ file (materials/<folder>/material.xml), read with
// expat: a material's name, colour, opacity and texture.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdk/su_types.h"

namespace substitute {

struct MaterialXml {
  std::string name;
  SUColor color{255, 255, 255, 255};
  bool textured = false;
  std::string textureFile;  // the image's name as it was imported (often a path on the saver's disk)
  std::string imagePath;    // where the archive keeps the image: from its root, or from the folder ("./")
  double xScale = 1.0;      // the image's size in inches
  double yScale = 1.0;
};

// The material the text describes, or nothing (with `why`) when it is not well-formed XML or has
// no material element.
[[nodiscard]] std::optional<MaterialXml> ReadMaterialXml(std::string_view text, std::string& why);

}  // namespace substitute
