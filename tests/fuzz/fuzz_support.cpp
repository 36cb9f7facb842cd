/*
 * A target first puts its input in the scratch folder with WriteScratch, then hands the parsed
 * scene to ConvertAndCheck under the same name. Both build the path from ScratchFolder, so the
 * names must agree. A result that breaks the check ends in abort, which works in builds without
 * assertions too.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/text/text.h"
#include "modelfile/model_reader.h"
#include "walk/convert.h"

#if defined(_WIN32)
#include <process.h>
#define TALVORIN_GETPID _getpid
#else
#include <unistd.h>
#define TALVORIN_GETPID getpid
#endif

namespace talvorin::fuzz {

const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    // The process id keeps fuzzers running side by side from emptying each other's folder.
    auto path = std::filesystem::temp_directory_path() / ("talvorin-fuzz-" + std::to_string(TALVORIN_GETPID()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

std::filesystem::path WriteScratch(std::string_view name, std::string_view bytes) {
  std::error_code ec;
  // If the folder cannot be listed, the loop is skipped and the write still goes ahead.
  for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
  const auto path = ScratchFolder() / std::string(name);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

namespace {
class Quiet final : public ConversionObserver {};
}  // namespace

void ConvertAndCheck(SUModelRef model, std::string_view inputName) {
  const auto input = ScratchFolder() / std::string(inputName);
  const InputPaths paths = DeriveInputPaths(Utf16FromUtf8(Utf8FromPath(input)), kNativePathStyle);
  Quiet quiet;
  // A smaller walk budget than the program's: the fuzzer should spend its time on many inputs,
  // and the budget's own stop is the same at any size.
  const ConversionReport report = Convert(model, paths, quiet, 100'000);
  // A refused save is an accepted outcome; only a saved file must read back, with the same mesh
  // count.
  if (report.saveError != SaveError::None) return;
  const ReadResult back = ReadModelFile(NativePath(paths.outputPath));
  if (back.error != ReadError::None || back.model.meshCount != report.model.meshCount) std::abort();
}

}  // namespace talvorin::fuzz
