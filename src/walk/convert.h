// The conversion of one opened model: paths -> exporter -> walk -> records -> model file. The import
// job, the benchmark and the tests all convert through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/face_converter.h"
#include "modelfile/model_records.h"
#include "modelfile/tal_binary_model.h"
#include "sdk/sdk.h"
#include "walk/conversion_observer.h"
#include "walk/input_paths.h"
#include "walk/skp_exporter.h"

namespace talvorin {

struct ConversionReport {
  std::int32_t faceCount = 0;         // faces of every collection listed, hidden ones included
  bool polygonLimitExceeded = false;  // faces past the 200 000-face limit were left out
  bool walkBudgetExceeded = false;    // the walk stopped at its budget; the records hold what it read
  bool textureWriteFailed = false;    // some texture could not be written into the images folder
  std::vector<TextureFailure> textureFailures;  // which, and why
  std::vector<std::u16string> texturesWritten;  // the texture files written, by name
  // C API calls that failed where they never should; the conversion went on without their output.
  std::size_t unexpectedApiFailures = 0;
  // The conversion's memory budget ran out during the walk (its size in bytes here, else 0): the
  // records hold what was read until then.
  std::size_t memoryBudgetExceeded = 0;
  // Faces left out because a position, normal or texture coordinate is not a finite number.
  std::size_t nonFiniteFaces = 0;
  SaveError saveError = SaveError::None;  // how writing the model file went
  BinaryModel model;                      // the records as written
};

// The transform that takes model inches to output units: a uniform scale by the single-precision 0.254.
SUTransformation BaseTransform();

// Walks `model` (a null model gives an empty one) into mesh records and textures, then writes the
// model file to `paths.outputPath`. `walkBudget` bounds the walk (see SKPExporter), `imageBudget`
// the bytes of images written (see ImageBudgetFor).
[[nodiscard]] ConversionReport Convert(SUModelRef model, const InputPaths& paths, ConversionObserver& observer,
                                       std::size_t walkBudget = SKPExporter::kWalkBudget,
                                       std::uint64_t imageBudget = UINT64_MAX);

}  // namespace talvorin
