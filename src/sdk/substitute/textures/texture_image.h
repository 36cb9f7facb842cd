// The image behind a texture: its size, and writing it out as a JPEG file. Textures of a scene
// that use the same image (the same file, or the same bytes held in the model) share one source,
// so that it is read, decoded and encoded once however many materials use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/limits.h"
#include "sdk/substitute/images/image_codec.h"
#include "sdk/substitute/scene/scene.h"

namespace substitute {

// What decoding a model's textures may cost together, in pixels: a floor of four images of the
// largest size, plus 64 pixels per byte of the images read. A few kilobytes of compressed data
// can ask for a 16384 x 16384 image; the floor lets a handful of those through, while a large
// honest model, whose images take many bytes, is never refused.
constexpr std::uint64_t kPixelFloor = talvorin::limits::kPixelFloor;
constexpr std::uint64_t kPixelsPerImageByte = talvorin::limits::kPixelsPerImageByte;

struct PixelBudget {
  std::uint64_t decoded = 0;
  std::uint64_t imageBytes = 0;

  [[nodiscard]] bool Allows(std::uint64_t pixels) const {
    return decoded + pixels <= kPixelFloor + kPixelsPerImageByte * imageBytes;
  }
};

enum class TextureWrite {
  Written,         ///< the JPEG file is in place
  NotFound,        ///< the image file is missing or cannot be read
  NotAnImage,      ///< the bytes are no image, or a damaged one
  NotAnImageType,  ///< an image of a type that is not read (only JPEG and PNG are)
  TooLarge,        ///< more than 16 384 pixels wide or high, or a file over 1 GB: not read at all
  OverPixelBudget, ///< the model's textures together ask for more pixels than PixelBudget allows
  CannotWrite,     ///< the JPEG file could not be written
};

// One image and what became of it, shared by the textures that use it.
class TextureWorkers;

struct TextureSource {
  const Texture* first = nullptr;  // where its file name or bytes are
  TextureWorkers* workers = nullptr;  // the scene's, converting it; null: converted when written
  PixelBudget* budget = nullptr;   // the scene's; null: its own
  PixelBudget ownBudget;
  std::size_t users = 1;  // textures that share it
  std::size_t written = 0;

  // Judged from the image's header alone, in the scene's order, when loading ends (or on first
  // use): its size, and a failure known before decoding (Written: it is to be converted).
  bool judged = false;
  std::optional<ImageSize> size;
  TextureWrite verdict = TextureWrite::Written;

  // Converted by a texture worker or by the first writer, and kept until each user has written it
  // (then Done: the bytes are let go, and a later write converts it again).
  enum class State { Waiting, Working, Ready, Done };
  State state = State::Waiting;
  // A worker gave it back, refused by the memory budget (or failed otherwise).
  bool givenBack = false;
  TextureWrite outcome = TextureWrite::NotFound;
  std::string jpeg;
};

// Shares one source among the textures of the scene that use the same image, with one pixel
// budget for them all, judges each source in the scene's order and starts converting them on
// worker threads (texture_workers.h), within the memory budget of the thread that calls it.
// Loading calls it when the scene is complete.
void ShareTextureSources(Scene& scene);

// The image's pixel size, or nothing when it is missing or no JPEG or PNG image.
[[nodiscard]] std::optional<ImageSize> TextureImageSize(const Texture& texture);

// Writes the image as a JPEG file, any alpha channel dropped: a plain JPEG source (IsPlainJpeg)
// as it is, any other image encoded at quality 95 with no chroma subsampling. A new file: a link
// at that name is replaced, not written through. The outcome does not depend on which thread
// converted the image, nor when.
[[nodiscard]] TextureWrite WriteTextureJpeg(const Texture& texture, const std::filesystem::path& file);

// Converts a judged source: decodes it and encodes it (or checks a plain JPEG), setting its
// outcome and bytes. `scratch` holds the image file's bytes meanwhile; a caller that converts
// many keeps it, so that its memory serves the next image. Throws std::bad_alloc where the memory
// budget refuses.
void ConvertTextureSource(TextureSource& source, std::string& scratch);

}  // namespace substitute
