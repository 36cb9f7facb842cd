#include "walk/input_paths.h"

namespace talvorin {
namespace {

bool IsSeparator(char16_t c, PathStyle style) { return c == u'/' || (style == PathStyle::Windows && c == u'\\'); }

}  // namespace

InputPaths DeriveInputPaths(std::u16string_view input, PathStyle style) {
  constexpr std::size_t npos = std::u16string_view::npos;
  const char16_t separator = style == PathStyle::Windows ? u'\\' : u'/';
  std::size_t b = npos;
  for (std::size_t i = input.size(); i-- > 0;) {
    if (IsSeparator(input[i], style)) {
      b = i;
      break;
    }
  }
  const std::size_t nameStart = b == npos ? 0 : b + 1;
  const std::u16string_view fileName = input.substr(nameStart);
  const std::size_t dot = fileName.rfind(u'.');

  InputPaths paths;
  if (b != npos && b > 0) paths.modelDirectory = input.substr(0, b);

  // A path whose only separator is its first character (the root) names the model "talxmodel".
  paths.modelName = b == 0 ? u"talxmodel" : std::u16string(fileName.substr(0, dot));

  if (b == npos) {
    paths.imagesFolder = u"images";  // a bare file name lies in the current folder
  } else if (b == 0) {
    paths.imagesFolder = std::u16string(1, input[0]) + u"images";
  } else {
    paths.imagesFolder = paths.modelDirectory + separator + u"images";
  }
  paths.imagesFolder += separator;

  // The extension is looked for in the file name only, never in a folder's name.
  paths.outputPath = std::u16string(input.substr(0, dot == npos ? input.size() : nameStart + dot)) + u".talt";
  return paths;
}

InputPaths IntoFolder(InputPaths paths, std::u16string_view input, std::u16string_view folder, PathStyle style) {
  const char16_t separator = style == PathStyle::Windows ? u'\\' : u'/';
  std::size_t nameStart = input.size();
  while (nameStart > 0 && !IsSeparator(input[nameStart - 1], style)) --nameStart;
  const std::u16string_view fileName = input.substr(nameStart);
  std::u16string into(folder);
  if (into.empty() || !IsSeparator(into.back(), style)) into += separator;
  paths.imagesFolder = into + u"images" + separator;
  paths.outputPath = into + std::u16string(fileName.substr(0, fileName.rfind(u'.'))) + u".talt";
  return paths;
}

}  // namespace talvorin
