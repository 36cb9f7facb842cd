// A whole-file check of a model file, for `talt-info --check`: every problem a reader could trip
// on, each with the byte offset and the field where it was found. It walks the bytes in place and
// allocates nothing per count, so a count that claims more than the file holds costs nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvorin {

struct ModelProblem {
  std::size_t offset = 0;  // where in the file
  std::string field;       // what is there, e.g. "mesh 2 vertex 7 position"
  std::string what;        // what is wrong with it
};

struct ModelCheck {
  std::vector<ModelProblem> problems;  // the first ones found, at most `kKeptProblems`
  std::size_t problemCount = 0;        // all that were found
};

constexpr std::size_t kKeptProblems = 20;

// True for a texture name that names a file directly inside the images folder: not empty, no
// separator, drive or stream colon, and not "." or "..". Any other name could reach files outside
// that folder (/etc/passwd, say), which are neither checked nor exported.
[[nodiscard]] bool IsPlainFileName(std::u16string_view name);

// Checks `bytes` as a model file whose textures are looked for in `imagesFolder`.
[[nodiscard]] ModelCheck CheckModelFile(std::span<const unsigned char> bytes,
                                        const std::filesystem::path& imagesFolder);

}  // namespace talvorin
