// bench_phases: times the conversion's parts on one model, for the benchmark table.
//   bench_phases load MODEL     only opens and releases the model (the substitute's loaders)
//   bench_phases phases MODEL   converts it, printing seconds for load, walk and write
//   bench_phases phases-here MODEL   the same, reading open formats in this process instead of
//                                    the reader's own (what that process costs is the difference)
//   bench_phases load-assimp MODEL   only reads a glTF file with Assimp's reader, in this process,
//                                    as every glTF file was read before cgltf took most of them
// The walk includes face conversion and texture export. Output goes beside MODEL as the
// program's would.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/text/text.h"
#include "sdk/substitute/loading/model_loaders.h"
#ifdef TALVORIN_WITH_ASSIMP
#include "sdk/substitute/loading/assimp/assimp_loader.h"
#endif
#include "walk/convert.h"
#include "walk/input_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Marks the end of the walk (after which the model is released, as the job does) for the timing.
class PhaseTimer final : public talvorin::ConversionObserver {
 public:
  explicit PhaseTimer(SUModelRef& model) : model_(model) {}
  void WalkFinished() override {
    (void)SUModelRelease(&model_);  // dropped: timing only
    walkEnd = Clock::now();
  }
  Clock::time_point walkEnd;

 private:
  SUModelRef& model_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool here = argc == 3 && std::strcmp(argv[1], "phases-here") == 0;
#ifdef TALVORIN_WITH_ASSIMP
  if (argc == 3 && std::strcmp(argv[1], "load-assimp") == 0) {
    const auto start = Clock::now();
    const substitute::LoadResult loaded =
        substitute::LoadWithAssimp(talvorin::PathFromUtf8(argv[2]), substitute::GltfReader::AssimpOnly);
    if (loaded.scene == nullptr) {
      std::fprintf(stderr, "cannot open %s\n", argv[2]);
      return 1;
    }
    std::printf("load=%.4f\n", Since(start));
    return 0;
  }
#endif
  if (argc != 3 || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "phases") != 0 && !here)) {
    std::fputs("usage: bench_phases load|phases|phases-here|load-assimp MODEL\n", stderr);
    return 2;
  }
  SUInitialize();
  auto start = Clock::now();
  SUModelRef model = SU_INVALID;
  if (here) {
    substitute::LoadResult loaded =
        substitute::LoadModel(talvorin::PathFromUtf8(argv[2]), substitute::ReaderIsolation::ThisProcess);
    model.ptr = loaded.scene.release();
  } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    (void)SUModelCreateFromFile(&model, argv[2]);
#pragma GCC diagnostic pop
  }
  if (model.ptr == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  const double load = Since(start);
  if (std::strcmp(argv[1], "load") == 0) {
    (void)SUModelRelease(&model);
    std::printf("load=%.4f\n", load);
    return 0;
  }

  const talvorin::InputPaths paths =
      talvorin::DeriveInputPaths(talvorin::Utf16FromUtf8(argv[2]), talvorin::kNativePathStyle);
  PhaseTimer timer(model);
  start = Clock::now();
  const talvorin::ConversionReport report = talvorin::Convert(model, paths, timer);
  const auto end = Clock::now();
  SUTerminate();
  const double walk = std::chrono::duration<double>(timer.walkEnd - start).count();
  const double write = std::chrono::duration<double>(end - timer.walkEnd).count();
  std::printf("load=%.4f walk=%.4f write=%.4f faces=%d meshes=%d\n", load, walk, write, report.faceCount,
              report.model.meshCount);
  return report.saveError == talvorin::SaveError::None ? 0 : 1;
}
