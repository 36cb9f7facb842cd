// bench_phases: times the conversion's parts on one model, for the benchmark table.
//   bench_phases load MODEL     only opens and releases the model (the substitute's loaders)
//   bench_phases phases MODEL   converts it, printing seconds for load, walk and write
// The walk includes face conversion and texture export. Output goes beside MODEL as the
// program's would.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/import_job.h"
#include "app/input_paths.h"
#include "modelfile/tal_binary_model.h"
#include "traversal/wide_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "phases") != 0)) {
    std::fputs("usage: bench_phases load|phases MODEL\n", stderr);
    return 2;
  }
  SUInitialize();
  auto start = Clock::now();
  SUModelRef model = SU_INVALID;
  if (SUModelCreateFromFile(&model, argv[2]) != SU_ERROR_NONE) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  const double load = Since(start);
  if (std::strcmp(argv[1], "load") == 0) {
    SUModelRelease(&model);
    std::printf("load=%.4f\n", load);
    return 0;
  }

  const talvorin::InputPaths paths =
      talvorin::DeriveInputPaths(talvorin::Utf16FromUtf8(argv[2]), talvorin::kNativePathStyle);
  talvorin::SKPExporter exporter;
  exporter.modelName = paths.modelName;
  exporter.modelDirectory = paths.modelDirectory;
  exporter.imagesFolder = paths.imagesFolder;
  start = Clock::now();
  SUEntitiesRef entities = SU_INVALID;
  SUModelGetEntities(model, &entities);
  const SUMaterialRef none = SU_INVALID;
  exporter.ReadEntities(entities, talvorin::BaseTransform(), none);
  talvorin::BinaryModel binary = talvorin::MakeEmptyModel();
  binary.meshCount = static_cast<std::int32_t>(exporter.meshes.size());
  binary.meshes = std::move(exporter.meshes);
  SUModelRelease(&model);
  const double walk = Since(start);

  start = Clock::now();
  const auto saved = talvorin::TalBinaryModel::Save(talvorin::NativePath(paths.outputPath), &binary);
  const double write = Since(start);
  SUTerminate();
  std::printf("load=%.4f walk=%.4f write=%.4f faces=%d meshes=%d\n", load, walk, write, exporter.faceCount,
              binary.meshCount);
  return saved == talvorin::SaveError::None ? 0 : 1;
}
