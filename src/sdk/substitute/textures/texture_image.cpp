#include "sdk/substitute/textures/texture_image.h"

#include <map>
#include <memory>
#include <span>
#include <string_view>

#include "base/limits.h"
#include "base/new_file.h"
#include "base/read_file.h"
#include "base/text.h"

namespace substitute {
namespace {

// An image file larger than this is not read: no image of 16384 x 16384 pixels needs more, and
// a sparse file can claim gigabytes that cost no disk.
constexpr std::uintmax_t kMaxImageFileBytes = talvorin::limits::kMaxImageFileBytes;

TextureSource& SourceOf(const Texture& texture) {
  if (!texture.source) {
    texture.source = std::make_shared<TextureSource>();
    texture.source->first = &texture;
  }
  return *texture.source;
}

PixelBudget& BudgetOf(TextureSource& source) { return source.budget != nullptr ? *source.budget : source.ownBudget; }

bool FileTooLarge(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return !ec && size > kMaxImageFileBytes;
}

std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Image types known by their name only (TGA has no signature): the file's extension, or the type
// the model gives an image it holds.
bool NamedAsUnreadImage(const Texture& texture) {
  const std::string type = texture.Embedded() ? "." + texture.encodedType : talvorin::LowerExtension(texture.file);
  for (std::string_view unread : {".tga", ".bmp", ".gif", ".tif", ".tiff", ".webp", ".psd", ".hdr", ".dds"}) {
    if (type == unread) return true;
  }
  return false;
}

TextureWrite Decode(const Texture& texture, PixelBudget& budget, RgbImage& image) {
  if (texture.texels.width > 0) {
    if (texture.texels.width > kMaxImageSide || texture.texels.height > kMaxImageSide) return TextureWrite::TooLarge;
    image = texture.texels;
    return TextureWrite::Written;
  }
  std::optional<std::string> fileBytes;
  if (texture.encoded.empty()) {
    if (FileTooLarge(texture.file)) return TextureWrite::TooLarge;
    fileBytes = talvorin::ReadRegularFile(texture.file);
    if (!fileBytes) return TextureWrite::NotFound;
  }
  const std::span<const unsigned char> bytes = fileBytes ? Bytes(*fileBytes) : std::span(texture.encoded);
  const ImageType type = ImageTypeOf(bytes);
  if (type == ImageType::Unread || (type == ImageType::Unknown && !bytes.empty() && NamedAsUnreadImage(texture))) {
    return TextureWrite::NotAnImageType;
  }
  budget.imageBytes += bytes.size();
  const auto size = ReadImageSize(bytes);
  if (!size) return TextureWrite::NotAnImage;
  if (size->width > kMaxImageSide || size->height > kMaxImageSide) return TextureWrite::TooLarge;
  const std::uint64_t pixels = std::uint64_t(size->width) * std::uint64_t(size->height);
  if (!budget.Allows(pixels)) return TextureWrite::OverPixelBudget;
  budget.decoded += pixels;
  switch (DecodeImage(bytes, image)) {
    case ImageDecode::Decoded:
      return TextureWrite::Written;
    case ImageDecode::TooLarge:
      return TextureWrite::TooLarge;
    case ImageDecode::NotAnImage:
      break;
  }
  return TextureWrite::NotAnImage;
}

void Prepare(TextureSource& source) {
  source.prepared = true;
  RgbImage image;
  source.outcome = Decode(*source.first, BudgetOf(source), image);
  if (source.outcome != TextureWrite::Written) return;
  auto jpeg = EncodeJpeg(image);
  if (!jpeg) {
    source.outcome = TextureWrite::CannotWrite;
    return;
  }
  source.jpeg = std::move(*jpeg);
}

}  // namespace

void ShareTextureSources(Scene& scene) {
  auto budget = std::make_shared<PixelBudget>();
  std::map<std::filesystem::path, std::shared_ptr<TextureSource>> byFile;
  std::map<std::string_view, std::shared_ptr<TextureSource>> byBytes;
  for (const auto& material : scene.materials) {
    const Texture* texture = material->texture.get();
    if (texture == nullptr) continue;
    std::shared_ptr<TextureSource>* shared = nullptr;
    if (!texture->encoded.empty()) {
      const std::string_view bytes(reinterpret_cast<const char*>(texture->encoded.data()), texture->encoded.size());
      shared = &byBytes[bytes];
    } else if (texture->texels.width == 0) {
      shared = &byFile[texture->file.lexically_normal()];
    }
    if (shared != nullptr && *shared) {
      texture->source = *shared;
      ++texture->source->users;
      continue;
    }
    SourceOf(*texture).budget = budget.get();
    if (shared != nullptr) *shared = texture->source;
  }
  scene.pixelBudget = std::move(budget);
}

std::optional<ImageSize> TextureImageSize(const Texture& texture) {
  TextureSource& source = SourceOf(texture);
  if (!source.sizeRead) {
    source.sizeRead = true;
    const Texture& first = *source.first;
    if (first.texels.width > 0) {
      source.size = ImageSize{first.texels.width, first.texels.height};
    } else if (!first.encoded.empty()) {
      source.size = ReadImageSize(first.encoded);
    } else if (FileTooLarge(first.file)) {
      source.size = std::nullopt;
    } else if (auto bytes = talvorin::ReadRegularFile(first.file)) {
      source.size = ReadImageSize(Bytes(*bytes));
    }
  }
  return source.size;
}

TextureWrite WriteTextureJpeg(const Texture& texture, const std::filesystem::path& file) {
  TextureSource& source = SourceOf(texture);
  if (!source.prepared) Prepare(source);
  const TextureWrite outcome = source.outcome;
  bool written = false;
  if (outcome == TextureWrite::Written) {
    talvorin::NewFile out;
    written = out.Create(file) && out.sputn(source.jpeg.data(), static_cast<std::streamsize>(source.jpeg.size())) ==
                                      static_cast<std::streamsize>(source.jpeg.size());
    written = out.Close() && written;
  }
  // Once every texture that shares it has been written, its bytes are not needed any more.
  if (++source.written >= source.users) {
    source.jpeg = std::string();
    source.prepared = false;
    source.written = 0;
  }
  if (outcome != TextureWrite::Written) return outcome;
  return written ? TextureWrite::Written : TextureWrite::CannotWrite;
}

}  // namespace substitute
