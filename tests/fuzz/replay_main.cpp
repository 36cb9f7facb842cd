// Runs kept inputs through a fuzz target, in any build: the inputs that once failed stay fixed, and
// the seeds keep converting.
//   fuzz_replay TARGET FILE_OR_FOLDER...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"

// Returns 2 for bad usage or an unknown target and 1 for a path that is neither file nor folder. A
// target's failed check aborts the process, so the closing summary means that every input passed.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_replay TARGET FILE_OR_FOLDER...\n");
    return 2;
  }
  const auto target = talvorin::fuzz::TargetNamed(argv[1]);
  if (target == nullptr) {
    std::fprintf(stderr, "fuzz_replay: no target named %s\n", argv[1]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  // Every path is checked before the first input runs. Folders give only their direct files, not
  // those in subfolders.
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(path)) {
      inputs.push_back(path);
    } else {
      std::fprintf(stderr, "fuzz_replay: %s is missing\n", argv[i]);
      return 1;
    }
  }
  // Directory order is unspecified; sorting makes runs repeat in the same order.
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s\n", input.filename().string().c_str());
    // Abort need not flush stdio, so without this the failing input's name could be lost.
    std::fflush(stdout);
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs through %s\n", inputs.size(), argv[1]);
  return 0;
}
