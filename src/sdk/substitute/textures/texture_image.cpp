#include "sdk/substitute/textures/texture_image.h"

#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/memory/give_back.h"
#include "base/limits.h"
#include "base/files/new_file.h"
#include "base/files/read_file.h"
#include "base/text/text.h"
#include "sdk/substitute/images/jpeg_encoder.h"
#include "sdk/substitute/textures/texture_workers.h"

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

// The image's type as its name gives it: the file's extension, or the type the model gives an
// image it holds (".tga", say). TGA is known by nothing else.
std::string TypeName(const Texture& texture) {
  return texture.Embedded() ? "." + talvorin::LowerAscii(texture.encodedType) : talvorin::LowerExtension(texture.file);
}

// Image types that are not read, known by their name only.
bool NamedAsUnreadImage(const Texture& texture) {
  const std::string type = TypeName(texture);
  for (std::string_view unread : {".tif", ".tiff", ".webp", ".psd", ".hdr", ".dds"}) {
    if (type == unread) return true;
  }
  return false;
}

// Below this many pixels in all, a model's images are not worth worker threads.
constexpr std::uint64_t kPixelsWorthWorkers = std::uint64_t{1} << 20;

// Enough of an image file for its header: a JPEG's frame header follows its metadata segments,
// which rarely pass this; when they do, the whole file is read.
constexpr std::size_t kHeaderBytes = std::size_t{64} << 10;

// Judges a source from its image's header, in the order of the scene's materials so that the
// pixel budget refuses the same images whichever thread later converts them.
void Judge(TextureSource& source) {
  source.judged = true;
  source.verdict = TextureWrite::Written;
  const Texture& texture = *source.first;
  if (texture.texels.width > 0) {
    source.size = ImageSize{texture.texels.width, texture.texels.height};
    if (texture.texels.width > kMaxImageSide || texture.texels.height > kMaxImageSide) {
      source.verdict = TextureWrite::TooLarge;
    }
    return;
  }
  std::optional<talvorin::FileStart> start;
  if (texture.encoded.empty()) {
    if (FileTooLarge(texture.file)) {
      source.verdict = TextureWrite::TooLarge;
      return;
    }
    start = talvorin::ReadRegularFileStart(texture.file, kHeaderBytes);
    if (!start) {
      source.verdict = TextureWrite::NotFound;
      return;
    }
  }
  const std::span<const unsigned char> bytes = start ? talvorin::BytesOf(start->bytes) : std::span(texture.encoded);
  const std::uintmax_t byteCount = start ? start->fileSize : texture.encoded.size();
  const ImageType type = ImageTypeOf(bytes, TypeName(texture));
  if (type == ImageType::Unread || (type == ImageType::Unknown && byteCount > 0 && NamedAsUnreadImage(texture))) {
    source.verdict = TextureWrite::NotAnImageType;
    return;
  }
  PixelBudget& budget = BudgetOf(source);
  budget.imageBytes += byteCount;
  source.size = ReadImageSize(bytes, type);
  if (!source.size && start && start->bytes.size() < start->fileSize) {
    if (const auto whole = talvorin::ReadRegularFile(texture.file)) {
      source.size = ReadImageSize(talvorin::BytesOf(*whole), type);
    }
  }
  if (!source.size) {
    source.verdict = TextureWrite::NotAnImage;
    return;
  }
  if (source.size->width > kMaxImageSide || source.size->height > kMaxImageSide) {
    source.verdict = TextureWrite::TooLarge;
    return;
  }
  const std::uint64_t pixels = std::uint64_t(source.size->width) * std::uint64_t(source.size->height);
  if (!budget.Allows(pixels)) {
    source.verdict = TextureWrite::OverPixelBudget;
    return;
  }
  budget.decoded += pixels;
}

TextureSource& JudgedSourceOf(const Texture& texture) {
  TextureSource& source = SourceOf(texture);
  if (!source.judged) Judge(source);
  return source;
}

// The image as a JPEG file: a plain JPEG checked and kept as it is, any other image decoded a
// strip of rows at a time straight into the encoder, so that it is never held whole.
TextureWrite Convert(const TextureSource& source, std::string& jpeg, std::string& scratch) {
  const Texture& texture = *source.first;
  JpegEncoder encoder;
  if (texture.texels.width > 0) {
    if (!encoder.Begin(texture.texels.width, texture.texels.height) ||
        !encoder.Rows(texture.texels.pixels.data(), texture.texels.height) || !encoder.Finish()) {
      return TextureWrite::CannotWrite;
    }
    jpeg = encoder.Take();
    return TextureWrite::Written;
  }
  const bool fromFile = texture.encoded.empty();
  if (fromFile) {
    if (FileTooLarge(texture.file)) return TextureWrite::TooLarge;
    if (!talvorin::ReadRegularFileInto(texture.file, scratch)) return TextureWrite::NotFound;
  }
  const std::span<const unsigned char> bytes = fromFile ? talvorin::BytesOf(scratch) : std::span(texture.encoded);
  // The file may have changed since it was judged: only the size that the budget allowed is decoded.
  const ImageType type = ImageTypeOf(bytes, TypeName(texture));
  const auto size = ReadImageSize(bytes, type);
  if (!size || size->width != source.size->width || size->height != source.size->height) {
    return TextureWrite::NotAnImage;
  }
  ImageDecode decoded = ImageDecode::NotAnImage;
  if (IsPlainJpeg(bytes)) {
    decoded = CheckJpeg(bytes);
    if (decoded == ImageDecode::Decoded) {
      // The image as it stands, to its end: not what a file may carry after it.
      const std::size_t length = JpegLength(bytes);
      if (fromFile) {
        scratch.resize(length);
        jpeg.swap(scratch);
      } else {
        jpeg.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      }
    }
  } else {
    decoded = DecodeImageRows(bytes, type, encoder);
    if (encoder.Failed()) return TextureWrite::CannotWrite;
    if (decoded == ImageDecode::Decoded) {
      if (!encoder.Finish()) return TextureWrite::CannotWrite;
      jpeg = encoder.Take();
    }
  }
  switch (decoded) {
    case ImageDecode::Decoded:
      return TextureWrite::Written;
    case ImageDecode::TooLarge:
      return TextureWrite::TooLarge;
    case ImageDecode::NotAnImage:
      break;
  }
  return TextureWrite::NotAnImage;
}

}  // namespace

void ConvertTextureSource(TextureSource& source, std::string& scratch) {
  if (!source.judged) Judge(source);
  talvorin::GiveBack(source.jpeg);
  source.outcome = source.verdict;
  if (source.verdict != TextureWrite::Written) return;
  source.outcome = Convert(source, source.jpeg, scratch);
  if (source.outcome != TextureWrite::Written) talvorin::GiveBack(source.jpeg);
}

void ShareTextureSources(Scene& scene) {
  auto budget = std::make_shared<PixelBudget>();
  std::map<std::filesystem::path, std::shared_ptr<TextureSource>> byFile;
  std::map<std::string_view, std::shared_ptr<TextureSource>> byBytes;
  std::vector<TextureSource*> sources;  // those to convert, and their pixels in all
  std::uint64_t pixels = 0;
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
    TextureSource& source = SourceOf(*texture);
    source.budget = budget.get();
    Judge(source);
    if (source.verdict == TextureWrite::Written) {
      sources.push_back(&source);
      pixels += std::uint64_t(source.size->width) * std::uint64_t(source.size->height);
    }
    if (shared != nullptr) *shared = texture->source;
  }
  scene.pixelBudget = std::move(budget);
  // Small images are converted by the walk as it meets them: threads would cost it more (their
  // start, and a walk that shares the cores and the allocator with them) than they save.
  if (pixels >= kPixelsWorthWorkers) {
    const unsigned threads = TextureWorkerCount(sources.size());
    auto workers = std::make_shared<TextureWorkers>(sources, talvorin::ThisThreadsBudget(), threads);
    for (TextureSource* source : sources) source->workers = workers.get();
    scene.textureWorkers = std::move(workers);
  }
}

std::optional<ImageSize> TextureImageSize(const Texture& texture) { return JudgedSourceOf(texture).size; }

TextureWrite WriteTextureJpeg(const Texture& texture, const std::filesystem::path& file) {
  TextureSource& source = JudgedSourceOf(texture);
  if (source.workers != nullptr) {
    source.workers->Await(source);
  } else if (source.state != TextureSource::State::Ready) {
    std::string scratch;
    ConvertTextureSource(source, scratch);
    source.state = TextureSource::State::Ready;
  }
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
    source.written = 0;
    if (source.workers != nullptr) {
      source.workers->Release(source);
    } else {
      talvorin::GiveBack(source.jpeg);
      source.state = TextureSource::State::Done;
    }
  }
  if (outcome != TextureWrite::Written) return outcome;
  return written ? TextureWrite::Written : TextureWrite::CannotWrite;
}

}  // namespace substitute
