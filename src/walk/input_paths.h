// Names and folders derived from the input path: where the model file and the textures go and
// what the textures are called.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace talvorin {

// Which characters separate folders: on Windows both '\' and '/', on POSIX only '/'.
enum class PathStyle { Windows, Posix };

#ifdef _WIN32
constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

struct InputPaths {
  std::u16string modelDirectory;  // text before the last separator; empty for a bare file name
  std::u16string modelName;       // the file name before its last '.'
  std::u16string imagesFolder;    // the "images" folder beside the input, ending in a separator
  std::u16string outputPath;      // the input less its file name's extension, plus ".talt"
  // File names in imagesFolder that another model of the same run wrote: not this model's to
  // replace (set by a front end that converts many models; see FaceConverter).
  std::set<std::u16string> takenTextureNames;
};

InputPaths DeriveInputPaths(std::u16string_view input, PathStyle style);

// `paths` of `input` with the model file and the images folder moved into `folder`.
InputPaths IntoFolder(InputPaths paths, std::u16string_view input, std::u16string_view folder, PathStyle style);

}  // namespace talvorin
