#include "app/import_job.h"

#include <filesystem>
#include <string>

#include "app/input_paths.h"
#include "modelfile/tal_binary_model.h"
#include "traversal/wide_text.h"

namespace talvorin {
namespace {

constexpr char16_t kSketchUpCaption[] = u"SketchUp Import";
constexpr char16_t kTalvorinCaption[] = u"TALVORIN Import";

// True when writing `output` would replace the input file itself.
bool NamesSameFile(const std::u16string& input, const std::u16string& output) {
  if (input == output) return true;
  std::error_code ec;
  return std::filesystem::equivalent(NativePath(input), NativePath(output), ec) && !ec;
}

}  // namespace

SUTransformation BaseTransform() {
  SUTransformation t{};
  t.values[0] = t.values[5] = t.values[10] = static_cast<double>(0.254f);
  t.values[15] = 1.0;
  return t;
}

int RunImport(Platform& platform, std::function<void(const FaceVisit&)> faceListener) {
  SKPExporter exporter;
  BinaryModel binaryModel = MakeEmptyModel();
  SUInitialize();

  const std::vector<std::u16string> arguments = platform.Arguments();
  if (arguments.size() < 2) return 0;  // nothing to do; the window stays until closed
  const std::u16string& input = arguments[1];

  const InputPaths paths = DeriveInputPaths(input, kNativePathStyle);
  exporter.modelDirectory = paths.modelDirectory;
  exporter.modelName = paths.modelName;
  exporter.imagesFolder = paths.imagesFolder;
  exporter.messages = &platform;
  exporter.faceListener = std::move(faceListener);

  if (NamesSameFile(input, paths.outputPath)) {
    platform.ShowMessage(u"The model file would replace the input: " + paths.outputPath, kTalvorinCaption,
                         kErrorBoxStyle);
    SUTerminate();
    platform.RequestExit();
    return 1;
  }

  bool failed = false;
  SUModelRef model = SU_INVALID;
  // The vendor marks this open deprecated in favour of a variant that also reports the file's
  // format version; it still ships and behaves as our open needs, so only its warning is silenced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const SUResult opened = SUModelCreateFromFile(&model, Utf8FromUtf16(input).c_str());
#pragma GCC diagnostic pop
  if (opened == SU_ERROR_MODEL_VERSION) {
    platform.ShowMessage(u"Invalid version, TALVORIN only supports SketchUp 2021 and earlier", kSketchUpCaption,
                         kErrorBoxStyle);
    failed = true;
  } else if (opened != SU_ERROR_NONE) {
    platform.ShowMessage(u"Unable to import model, Error code: " + Widen(std::to_string(opened)), kSketchUpCaption,
                         kErrorBoxStyle);
    platform.RequestExit();
    failed = true;
  }

  // After a failed open the model is null: the walk finds nothing and the file holds the header.
  SUEntitiesRef entities = SU_INVALID;
  SUModelGetEntities(model, &entities);
  const SUTransformation base = BaseTransform();
  const SUMaterialRef noMaterial = SU_INVALID;
  exporter.ReadEntities(entities, base, noMaterial);

  binaryModel.meshCount = static_cast<std::int32_t>(exporter.meshes.size());
  binaryModel.meshes = std::move(exporter.meshes);
  if (SUIsValid(model)) SUModelRelease(&model);
  SUTerminate();

  if (TalBinaryModel::Save(NativePath(paths.outputPath), &binaryModel) != SaveError::None) {
    platform.ShowMessage(u"Unable to write model file: " + paths.outputPath, kTalvorinCaption, kErrorBoxStyle);
    failed = true;
  }
  if (exporter.textureWriteFailed) {
    platform.ShowMessage(u"Some textures could not be written to: " + paths.imagesFolder, kTalvorinCaption,
                         kErrorBoxStyle);
    failed = true;
  }
  platform.RequestExit();
  return failed || exporter.polygonLimitExceeded ? 1 : 0;
}

}  // namespace talvorin
