#include "app/job/import_job.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "base/files/image_budget.h"
#include "base/memory/memory_budget.h"
#include "base/text/text.h"
#include "sdk/extensions/open_failure.h"
#include "sdk/extensions/texture_stand_ins.h"
#include "sdk/sdk.h"
#include "walk/convert.h"
#include "walk/input_paths.h"

namespace talvorin {
namespace {

constexpr char16_t kSketchUpCaption[] = u"SketchUp Import";
constexpr char16_t kTalvorinCaption[] = u"TALVORIN Import";
constexpr char16_t kLimitText[] = u"This model exceeds the 200 000 polygon limit and can not be imported.";
constexpr char16_t kTooLargeText[] = u"This model is too large to be walked completely.";
constexpr char16_t kWarningText[] =
    u"This model has more than 50 000 polygons. Some computer might difficulties opening this file.";

// What a box shows of a message's details: their first few lines, each cut short where it would
// fill the screen. A box is the only place a Windows user sees why something failed.
std::u16string ReasonForBox(const std::vector<std::string>& details) {
  constexpr std::size_t kLines = 5;
  constexpr std::size_t kLineLength = 200;
  std::u16string reason;
  std::size_t lines = 0;
  for (const std::string& detail : details) {
    const std::u16string wide = Utf16FromUtf8(detail);
    std::u16string_view rest = wide;
    while (true) {
      if (lines == kLines) return reason + u"\n\u2026";
      const std::size_t end = rest.find(u'\n');
      const std::u16string_view whole = rest.substr(0, end);
      std::u16string_view line = whole;
      if (line.size() > kLineLength) {
        const bool splitsPair = line[kLineLength - 1] >= 0xD800 && line[kLineLength - 1] < 0xDC00;
        line = line.substr(0, splitsPair ? kLineLength - 1 : kLineLength);
      }
      if (lines++ > 0) reason += u"\n";
      reason += line;
      if (line.size() < whole.size()) reason += u"\u2026";
      if (end == std::u16string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return reason;
}

// The job's messages are error boxes but one. Their `details` say why: the console prints them
// all, the box the first lines of them below its text.
Message Box(std::u16string text, std::u16string caption, std::vector<std::string> details = {},
            unsigned style = kErrorBoxStyle) {
  std::u16string reason = ReasonForBox(details);
  return Message{std::move(text), std::move(caption), style, std::move(details), std::move(reason)};
}

// True when writing `output` would replace the input file itself.
bool NamesSameFile(const std::u16string& input, const std::u16string& output) {
  if (input == output) return true;
  std::error_code ec;
  return std::filesystem::equivalent(NativePath(input), NativePath(output), ec) && !ec;
}

// Turns the conversion's events into the job's messages, and releases the model before the
// model file is written.
class JobObserver final : public ConversionObserver {
 public:
  JobObserver(Platform& platform, std::function<void(const FaceVisit&)> faceListener, SUModelRef& model)
      : platform_(platform), faceListener_(std::move(faceListener)), model_(model) {}

  void FaceRead(const FaceVisit& visit) override {
    if (faceListener_) faceListener_(visit);
  }
  void PolygonWarning() override { platform_.ShowMessage(Box(kWarningText, kTalvorinCaption)); }
  void PolygonLimitReached() override { platform_.ShowMessage(Box(kLimitText, kTalvorinCaption)); }
  void WalkBudgetExceeded() override { platform_.ShowMessage(Box(kTooLargeText, kTalvorinCaption)); }
  void WalkFinished() override {
    // Dropped: a model that cannot be released is of no further use either way.
    if (SUIsValid(model_)) (void)SUModelRelease(&model_);
    SUTerminate();
  }

 private:
  Platform& platform_;
  std::function<void(const FaceVisit&)> faceListener_;
  SUModelRef& model_;
};

// The open's failure message, with the SDK's reason where it gives one.
Message OpenFailure(std::u16string text) {
  std::vector<std::string> details;
  if (std::string why = OpenFailureReason(); !why.empty()) details.push_back(std::move(why));
  return Box(std::move(text), kSketchUpCaption, std::move(details));
}

// One line per texture: its material, the file it was looked for in, and why it failed. A box
// lists the first ten and counts the rest; the console prints them all.
Message TextureFailureMessage(const std::u16string& imagesFolder, const std::vector<TextureFailure>& failures) {
  Message message = Box(u"Some textures could not be written to: " + imagesFolder, kTalvorinCaption);
  constexpr std::size_t kListedInBox = 10;
  for (const TextureFailure& failure : failures) {
    if (failure.namesNoFile) {
      message.details.push_back("\"" + failure.material + "\": the material names no image file");
    } else {
      const std::string looked = failure.file.empty() ? "the image held in the model" : failure.file;
      message.details.push_back("\"" + failure.material + "\": " + looked + ": " + failure.reason);
    }
    if (message.details.size() <= kListedInBox) {
      if (!message.boxList.empty()) message.boxList += u"\n";
      message.boxList += Utf16FromUtf8(message.details.back());
    }
  }
  if (failures.size() > kListedInBox) {
    message.boxList += u"\n" + Widen("and " + std::to_string(failures.size() - kListedInBox) + " more");
  }
  return message;
}

// The input file's size, for the memory budget; 0 when it cannot be told.
std::uintmax_t InputSize(const std::u16string& input) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(NativePath(input), ec);
  return ec ? 0 : size;
}

// Told once, however many faces it concerns.
std::u16string NonFiniteText(std::size_t faces) {
  return Widen(std::to_string(faces)) +
         (faces == 1 ? u" face was left out: its positions, normals or texture coordinates are not all finite numbers."
                     : u" faces were left out: their positions, normals or texture coordinates are not all finite "
                       u"numbers.");
}

}  // namespace

int RunImport(Platform& platform, std::function<void(const FaceVisit&)> faceListener) {
  return Import(platform, std::move(faceListener), {}).status;
}

ImportSummary Import(Platform& platform, std::function<void(const FaceVisit&)> faceListener,
                     const std::u16string& outputFolder, const std::set<std::u16string>& takenTextureNames,
                     AfterFailedOpen afterFailedOpen) {
  SUInitialize();
  ImportSummary summary;

  const std::vector<std::u16string> arguments = platform.Arguments();
  if (arguments.size() < 2) return summary;  // no model named: nothing to do
  const std::u16string& input = arguments[1];
  InputPaths paths = DeriveInputPaths(input, kNativePathStyle);
  if (!outputFolder.empty()) paths = IntoFolder(paths, input, outputFolder, kNativePathStyle);
  paths.takenTextureNames = takenTextureNames;
  summary.outputPath = paths.outputPath;

  if (NamesSameFile(input, paths.outputPath)) {
    platform.ShowMessage(Box(u"The model file would replace the input: " + paths.outputPath, kTalvorinCaption));
    SUTerminate();
    platform.RequestExit();
    summary.status = 1;
    return summary;
  }

  bool failed = false;
  SUModelRef model = SU_INVALID;
  // One memory budget for reading the model and walking it, textures included; it grows with the
  // input's size. Messages and writing the file come after it.
  std::optional<MemoryBudgetScope> budget(std::in_place, MemoryBudgetFor(InputSize(input)));
  // The vendor marks this open deprecated in favour of a variant that also reports the file's
  // format version; it still ships and behaves as our open needs, so only its warning is silenced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const SUResult opened = SUModelCreateFromFile(&model, Utf8FromUtf16(input).c_str());
#pragma GCC diagnostic pop
  if (opened == SU_ERROR_MODEL_VERSION) {
    platform.ShowMessage(OpenFailure(u"Invalid version, TALVORIN only supports SketchUp 2021 and earlier"));
    failed = true;
  } else if (opened != SU_ERROR_NONE) {
    platform.ShowMessage(OpenFailure(u"Unable to import model, Error code: " + Widen(std::to_string(opened))));
    platform.RequestExit();
    failed = true;
  }

  summary.openResult = opened;
  if (failed && afterFailedOpen == AfterFailedOpen::WriteNothing) {
    summary.outputPath.clear();
    summary.status = 1;
    SUTerminate();
    platform.RequestExit();
    return summary;
  }
  summary.textureStandIns = TextureStandIns(model);

  // After a failed open the model is null: the walk finds nothing and the file holds the header.
  JobObserver observer(platform, std::move(faceListener), model);
  const ConversionReport report = Convert(model, paths, observer, SKPExporter::kWalkBudget, ImageBudgetFor(InputSize(input)));
  budget.reset();
  // What the model file holds, for the summary and for telling an empty model.
  summary.written = report.saveError == SaveError::None;
  summary.meshes = report.model.meshCount;
  std::set<std::u16string_view> textures;
  for (const auto& mesh : report.model.meshes) {
    summary.triangles += mesh->indexCount / 3;
    if (!TextOf(mesh->textureName).empty()) textures.insert(TextOf(mesh->textureName));
  }
  summary.texturesFailed = report.textureFailures.size();
  summary.texturesWritten = textures.size();  // a record names only a texture that was written
  summary.textureFiles = report.texturesWritten;

  if (report.saveError != SaveError::None) {
    platform.ShowMessage(Box(u"Unable to write model file: " + paths.outputPath, kTalvorinCaption,
                             {DescribeSaveFailure(report.saveError, NativePath(paths.outputPath))}));
    failed = true;
  }
  if (report.textureWriteFailed) {
    platform.ShowMessage(TextureFailureMessage(paths.imagesFolder, report.textureFailures));
    failed = true;
  }
  if (report.memoryBudgetExceeded > 0) {
    platform.ShowMessage(Box(u"Converting this model needs more memory than the budget of " +
                                 Widen(DescribeBudget(report.memoryBudgetExceeded)) +
                                 u": the model file holds what was read until then.",
                             kTalvorinCaption));
    failed = true;
  }
  if (report.nonFiniteFaces > 0) {
    platform.ShowMessage(Box(NonFiniteText(report.nonFiniteFaces), kTalvorinCaption));
    failed = true;
  }
  // The SDK failed calls that never fail, or answered what cannot be (an index past the vertices
  // it delivered): what those calls should have given is missing from the model file.
  if (report.unexpectedApiFailures > 0) {
    const std::size_t calls = report.unexpectedApiFailures;
    platform.ShowMessage(Box(Widen(std::to_string(calls)) + (calls == 1 ? u" call" : u" calls") +
                                 u" of the SketchUp C API failed; the model may be incomplete.",
                             kTalvorinCaption));
    failed = true;
  }
  // A model of only lines or points (or whose faces are all hidden) opens and converts to an
  // empty model file: without a word the user would take that for a conversion that worked. The
  // messages above already say why a model came out empty, or was not written, where they apply.
  if (opened == SU_ERROR_NONE && report.saveError == SaveError::None && summary.triangles == 0 &&
      report.nonFiniteFaces == 0 && report.unexpectedApiFailures == 0 && report.memoryBudgetExceeded == 0 &&
      !report.walkBudgetExceeded) {
    platform.ShowMessage(Box(u"The model has no faces to convert.", kTalvorinCaption, {}, kWarningBoxStyle));
    failed = true;
  }
  platform.RequestExit();
  summary.status = failed || report.polygonLimitExceeded || report.walkBudgetExceeded ? 1 : 0;
  return summary;
}

}  // namespace talvorin
