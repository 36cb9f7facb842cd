// Texture export: each textured material's image is written once into the images folder, named
// after the model and the export number.
#include <filesystem>
#include <system_error>

#include "mesh/face_converter.h"
#include "base/text.h"

namespace talvorin {

std::u16string FaceConverter::GetTextureFilename(std::int32_t id, const SUTextureRef& texture) {
  if (const auto it = textureIndex_.find(id); it != textureIndex_.end()) return textures_[it->second]->fileName;

  // Made for every new texture, like the first time: the user may have removed it meanwhile.
  std::error_code ec;
  const std::filesystem::path folder = NativePath(imagesFolder_);
  std::filesystem::create_directory(folder, ec);

  auto holder = std::make_unique<TextureHolder>();
  holder->id = id;
  holder->fileName = modelName_ + Widen(std::to_string(textures_.size())) + u"tex.jpg";

  const std::string path = Utf8FromUtf16(imagesFolder_ + holder->fileName);
  if (SUTextureWriteToFile(texture, path.c_str()) != SU_ERROR_NONE) textureWriteFailed = true;

  textureIndex_.emplace(id, textures_.size());
  textures_.push_back(std::move(holder));
  return textures_.back()->fileName;
}

}  // namespace talvorin
