// The whole import of one model: paths, open, conversion, messages. It runs with no window; the
// front ends supply a Platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/job/platform.h"
#include "sdk/sdk.h"
#include "walk/conversion_observer.h"

namespace talvorin {

// What one import did, for front ends that report on many.
struct ImportSummary {
  int status = 0;                       // as RunImport returns it
  SUResult openResult = SU_ERROR_NONE;  // the open's result; the model was converted when it is none
  std::u16string outputPath;            // the model file written (or that would have been); empty
                                        // where a failed open writes none
  bool written = false;                 // the model file was written
  std::int32_t meshes = 0;              // the model file's mesh records
  std::int64_t triangles = 0;           // and their triangles
  std::size_t texturesWritten = 0;
  std::size_t texturesFailed = 0;
  std::vector<std::u16string> textureFiles;  // the texture files written into the images folder, by name
  // Image files taken for texture names that no file has, found by the name's stem: "NAME taken as FILE".
  std::vector<std::string> textureStandIns;
};

// What becomes of the model file when the model cannot be opened. The Windows program writes one
// holding no meshes, as the vendor build does: the application that started it waits for that
// file. The console writes none, and so leaves a model file of an earlier run as it was: an empty
// file there would look like a result to whoever, or whichever script, finds it.
enum class AfterFailedOpen { WriteEmptyModelFile, WriteNothing };

// The import of the model named by the platform's argument 1. The model file and its images folder
// go into `outputFolder` where it is not empty (textures are still looked for beside the input).
// `takenTextureNames`: files of its images folder that another model of the same run wrote, which
// this one does not replace (its texture of such a name is not written, and says so).
[[nodiscard]] ImportSummary Import(Platform& platform, std::function<void(const FaceVisit&)> faceListener,
                                   const std::u16string& outputFolder,
                                   const std::set<std::u16string>& takenTextureNames = {},
                                   AfterFailedOpen afterFailedOpen = AfterFailedOpen::WriteEmptyModelFile);

// Returns the process exit status: 1 when anything went wrong that the user was told about
// (everything but the 50 000-polygon warning), else 0. `faceListener` sees every face read.
[[nodiscard]] int RunImport(Platform& platform, std::function<void(const FaceVisit&)> faceListener = {});

}  // namespace talvorin
