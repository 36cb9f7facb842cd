// Texture export: each textured material's image is written once into the images folder, named
// after the model and the export number.
#include <filesystem>
#include <system_error>

#include "traversal/skp_exporter.h"
#include "traversal/wide_text.h"

namespace talvorin {

std::u16string SKPExporter::GetTextureFilename(std::int32_t id, const SUTextureRef& texture) {
  if (const auto it = textureIndex_.find(id); it != textureIndex_.end()) return textures[it->second]->fileName;

  // Made for every new texture, like the first time: the user may have removed it meanwhile.
  std::error_code ec;
  const std::filesystem::path folder = NativePath(imagesFolder);
  std::filesystem::create_directory(folder, ec);

  auto holder = std::make_unique<TextureHolder>();
  holder->id = id;
  holder->fileName = modelName + Widen(std::to_string(textures.size())) + u"tex.jpg";

  const std::string path = Utf8FromUtf16(imagesFolder + holder->fileName);
  if (SUTextureWriteToFile(texture, path.c_str()) != SU_ERROR_NONE) textureWriteFailed = true;

  textureIndex_.emplace(id, textures.size());
  textures.push_back(std::move(holder));
  return textures.back()->fileName;
}

}  // namespace talvorin
