// The program's limits in one place: how much a model may ask of it before it is warned about,
// stopped or refused. docs/limits.md states each one; a test holds the two together.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvorin::limits {

// Faces counted as the walk lists them: past the first a warning, past the second the faces of
// every later collection are left out.
inline constexpr std::int32_t kPolygonWarning = 50000;
#ifdef TALVORIN_NO_POLYGON_LIMIT  // the benchmark's build that measures how the walk grows past it
inline constexpr std::int32_t kPolygonLimit = INT32_MAX;
#else
inline constexpr std::int32_t kPolygonLimit = 200000;
#endif

// Collections, instances and groups the walk visits before it stops.
inline constexpr std::size_t kWalkBudget = 10'000'000;

// A conversion's memory: this many megabytes, plus this many bytes per byte of the input file.
inline constexpr std::size_t kMemoryBudgetFloorMB = 1024;
inline constexpr std::size_t kMemoryBudgetBytesPerInputByte = 4;

// The bytes of images one model may write: this many megabytes (TALVORIN_IMAGE_BUDGET_MB in the
// environment sets another), plus this many per byte of the input file. A small file can name one
// large image for thousands of materials, each of which gets a file of its own.
inline constexpr std::size_t kImageBudgetFloorMB = 1024;
inline constexpr std::size_t kImageBudgetBytesPerInputByte = 64;

// The loader's thread stack, for the readers that recurse once per level, and the levels of
// nesting they are given (COLLADA elements, FBX records).
inline constexpr std::size_t kLoaderStackBytes = std::size_t{512} << 20;
inline constexpr std::size_t kMaxNestingDepth = 50000;

// glTF JSON: the levels it may nest (a parser that recurses reads it), and those of the data
// under "extras" and "extensions", which Assimp's reader copies in time that doubles with each.
inline constexpr std::size_t kMaxGltfJsonDepth = 1000;
inline constexpr std::size_t kMaxGltfExtrasDepth = 16;

// The open formats' readers run in a process of their own (see reader_process.h), which may use
// this much processor time and this much time on the clock before it is stopped.
inline constexpr unsigned kReaderCpuSeconds = 300;
inline constexpr unsigned kReaderWallSeconds = 900;

// Texture images: the widest or highest decoded, the largest image file read, and the pixels
// decoded for one model (a floor, plus so many per byte of its image files).
inline constexpr int kMaxImageSide = 16384;
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{1} << 30;
inline constexpr std::uint64_t kPixelFloor = std::uint64_t{4} * kMaxImageSide * kMaxImageSide;
inline constexpr std::uint64_t kPixelsPerImageByte = 64;

// The search for a texture that is not where the model says: folders deep below the parent
// folder, and entries looked at.
inline constexpr int kTextureSearchDepth = 6;
inline constexpr std::size_t kTextureSearchEntries = 20000;

// The console's search of a folder argument for model files: folders deep below it.
inline constexpr int kModelSearchDepth = 256;

}  // namespace talvorin::limits
