// Texture export: each textured material's image is written once into the images folder, named
// after the model and the export number.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/files/new_file.h"
#include "base/text/text.h"
#include "mesh/face_converter.h"
#include "modelfile/move_file_over.h"
#include "modelfile/tal_binary_model.h"
#include "sdk/extensions/texture_failure.h"

namespace talvorin {
namespace {

// A name the C API hands out through a string object; empty where it gives none.
template <typename Get>
std::string TextOf(Get get) {
  SUStringRef text = SU_INVALID;
  if (SUStringCreate(&text) != SU_ERROR_NONE) return {};
  std::string out;
  size_t length = 0;
  if (get(&text) == SU_ERROR_NONE && SUStringGetUTF8Length(text, &length) == SU_ERROR_NONE) {
    out.assign(length + 1, '\0');
    size_t copied = 0;
    if (SUStringGetUTF8(text, out.size(), out.data(), &copied) != SU_ERROR_NONE) copied = 0;
    out.resize(std::min(copied, length));
  }
  SUStringRelease(&text);
  return out;
}

// Writes the image under a temporary name beside its own, where it waits for the model file (see
// PlaceTextures), and sets `waiting` to that name; an images folder that is itself a link is not
// written into at all. Returns why it was not written, in words, or nothing; `answer` is what
// the SDK answered, where it was asked.
std::optional<std::string> WriteTexture(const SUTextureRef& texture, const std::filesystem::path& folder,
                                        const std::filesystem::path& file, std::filesystem::path& waiting,
                                        SUResult& answer) {
  std::error_code ec;
  // Without its trailing separator: "images/" would name what the link points to.
  const std::filesystem::path folderItself = folder.has_filename() ? folder : folder.parent_path();
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(folderItself, ec))) {
    return "the images folder is a link, which is not written through";
  }
  const std::filesystem::path partial = PartialPathFor(file);
  // The SDK writes the image itself: what stands at the temporary name goes first (a link, not
  // what it points to).
  std::filesystem::remove(partial, ec);  // a link there goes, what it points to stays
  AddPendingFile(partial);
  answer = SUTextureWriteToFile(texture, Utf8FromPath(partial).c_str());
  if (answer != SU_ERROR_NONE) {
    std::filesystem::remove(partial, ec);
    ForgetPendingFile(partial);
    return TextureWriteFailureReason(answer);
  }
  waiting = partial;
  return std::nullopt;
}

}  // namespace

std::string FaceConverter::MaterialName(const SUMaterialRef& material) {
  return TextOf([&](SUStringRef* name) { return SUMaterialGetName(material, name); });
}

const std::u16string& FaceConverter::GetTextureFilename(std::int32_t id, const SUTextureRef& texture) {
  return ExportTexture(id, texture).fileName;
}

const TextureHolder& FaceConverter::ExportTexture(std::int32_t id, const SUTextureRef& texture) {
  if (const auto it = textureIndex_.find(id); it != textureIndex_.end()) return *textures_[it->second];

  // Made for every new texture, like the first time: the user may have removed it meanwhile.
  std::error_code ec;
  const std::filesystem::path folder = NativePath(imagesFolder_);
  std::filesystem::create_directory(folder, ec);

  auto holder = std::make_unique<TextureHolder>();
  holder->id = id;
  holder->fileName = modelName_ + Widen(std::to_string(textures_.size())) + u"tex.jpg";

  SUResult answer = SU_ERROR_NONE;
  std::optional<std::string> notWritten =
      takenTextureNames.count(holder->fileName) != 0
          ? "another model of this run wrote an image file of the same name (convert the two into separate folders)"
          : WriteTexture(texture, folder, NativePath(imagesFolder_ + holder->fileName), holder->waiting, answer);
  if (!notWritten) {
    // Within the bytes of images the model may write, or not written.
    const std::uintmax_t size = std::filesystem::file_size(holder->waiting, ec);
    if (ec || size > imageBytesLeft) {
      std::filesystem::remove(holder->waiting, ec);
      ForgetPendingFile(holder->waiting);
      holder->waiting.clear();
      notWritten = "past the limit on the bytes of images written for one model (TALVORIN_IMAGE_BUDGET_MB raises it)";
    } else {
      imageBytesLeft -= size;
    }
  }
  holder->written = !notWritten;
  if (!holder->written) {
    textureWriteFailed = true;
    TextureFailure& failure = textureFailures.emplace_back();
    failure.file = TextOf([&](SUStringRef* name) { return SUTextureGetFileName(texture, name); });
    failure.reason = *notWritten;
    // An image that is not found and has no name was never named: the material gives no file.
    failure.namesNoFile = answer == SU_ERROR_NO_DATA && failure.file.empty();
  }

  textureIndex_.emplace(id, textures_.size());
  textures_.push_back(std::move(holder));
  return *textures_.back();
}

std::vector<std::u16string> PlaceTextures(std::vector<std::unique_ptr<TextureHolder>>& textures,
                                          const std::u16string& imagesFolder, bool modelFileWritten) {
  std::vector<std::u16string> unplaced;
  for (const auto& texture : textures) {
    if (texture->waiting.empty()) continue;
    std::error_code ec;
    const bool placed = modelFileWritten && MoveFileOver(texture->waiting, NativePath(imagesFolder + texture->fileName));
    if (!placed) {
      std::filesystem::remove(texture->waiting, ec);
      texture->written = false;
      if (modelFileWritten) unplaced.push_back(texture->fileName);
    }
    ForgetPendingFile(texture->waiting);
    texture->waiting.clear();
  }
  return unplaced;
}

}  // namespace talvorin
