#include "app/job/model_list.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/limits.h"
#include "base/text/text.h"
#include "sdk/extensions/model_files.h"
#include "walk/input_paths.h"

namespace talvorin {
namespace {

namespace fs = std::filesystem;


// Why an argument is not a model file nor a folder, or empty: no name, "-" (standard input is not
// read) and what exists but is neither a regular file nor a folder (a device, a pipe). A missing
// file is the open's to report.
std::string NotAModel(const std::string& operand) {
  if (operand.empty()) return "an empty name is not a model file";
  if (operand == "-") return "- is not a model file (standard input is not read)";
  std::error_code ec;
  const fs::file_status status = fs::status(PathFromUtf8(operand), ec);
  if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    return EscapeControls(operand) + " is not a model file";
  }
  return {};
}

// The folder a model's outputs go into: `outputFolder`, then, where `keepName`, the name of the
// folder argument `base` it was found in, then the model's folder below `base`.
std::string OutputFolderFor(const fs::path& model, const fs::path& base, const std::string& outputFolder,
                            bool keepName = false) {
  if (outputFolder.empty()) return {};
  fs::path folder = PathFromUtf8(outputFolder);
  if (keepName) folder /= CanonicalFile(base).filename();  // "models/" and "." have names too
  if (!base.empty()) {
    const fs::path below = model.parent_path().lexically_relative(base);
    if (!below.empty() && below != ".") folder /= below;
  }
  return Utf8FromPath(folder);
}

// The model file a job writes, as the job will name it.
std::u16string ModelFileOf(const ModelJob& job) {
  const std::u16string input = Utf16FromUtf8(job.input);
  InputPaths paths = DeriveInputPaths(input, kNativePathStyle);
  if (!job.outputFolder.empty()) paths = IntoFolder(paths, input, Utf16FromUtf8(job.outputFolder), kNativePathStyle);
  return paths.outputPath;
}

// The model files below `folder`, in any order. Folder links are not followed (a link back up
// would list the same models forever); a folder that cannot be read, or lies deeper than the
// search goes, is named in `unread` with why.
void FindModels(const fs::path& folder, int depth, std::vector<fs::path>& found, std::vector<std::string>& unread) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const auto unreadable = [&](const fs::path& which, const std::error_code& why) {
    unread.push_back(EscapeControls(Utf8FromPath(which)) + ": cannot be read (" + why.message() + ")");
  };
  if (ec) {
    unreadable(folder, ec);
    return;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code kind;
    if (entry.is_directory(kind) && !entry.is_symlink(kind)) {
      if (depth + 1 > limits::kModelSearchDepth) {
        unread.push_back(EscapeControls(Utf8FromPath(entry.path())) + ": more than " +
                         std::to_string(limits::kModelSearchDepth) + " folders deep, not searched");
      } else {
        FindModels(entry.path(), depth + 1, found, unread);
      }
    } else if (entry.is_regular_file(kind) && IsModelFileFound(entry.path())) {
      found.push_back(entry.path());
    }
  }
  if (ec) unreadable(folder, ec);
}

// Whether `name` is one of the texture images a model named `stem` writes: stem, digits, "tex.jpg".
bool IsTextureNameOf(const std::string& name, const std::string& stem) {
  const std::string_view suffix = "tex.jpg";
  if (name.size() <= stem.size() + suffix.size() || !name.starts_with(stem) || !name.ends_with(suffix)) return false;
  const std::string_view number(name.data() + stem.size(), name.size() - stem.size() - suffix.size());
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

fs::path CanonicalFile(const fs::path& file) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(fs::absolute(file, ec), ec);
  return ec ? fs::absolute(file, ec).lexically_normal() : canonical;
}

std::string ImagesFolderKey(const ModelJob& job) {
  return Utf8FromPath(PathFromUtf8(job.modelFile).parent_path() / "images");
}

bool TextureNamesMayMeet(const ModelJob& a, const ModelJob& b) {
  if (a.modelFile.empty() || b.modelFile.empty() || ImagesFolderKey(a) != ImagesFolderKey(b)) return false;
  std::string shorter = Utf8FromPath(PathFromUtf8(a.modelFile).stem());
  std::string longer = Utf8FromPath(PathFromUtf8(b.modelFile).stem());
  if (shorter.size() > longer.size()) std::swap(shorter, longer);
  return longer.size() > shorter.size() && longer.starts_with(shorter) &&
         longer.find_first_not_of("0123456789", shorter.size()) == std::string::npos;
}

void WrittenTextures::Remember(const ModelJob& job, const std::vector<std::u16string>& textureFiles) {
  if (!textureFiles.empty()) byFolder_[ImagesFolderKey(job)].insert(textureFiles.begin(), textureFiles.end());
}

const std::set<std::u16string>& WrittenTextures::TakenFor(const ModelJob& job) const {
  static const std::set<std::u16string> none;
  const auto found = job.modelFile.empty() ? byFolder_.end() : byFolder_.find(ImagesFolderKey(job));
  return found == byFolder_.end() ? none : found->second;
}

std::string ReportTargetRefusal(const std::string& report, const ModelList& list) {
  const fs::path path = PathFromUtf8(report);
  const std::string said = "--report " + EscapeControls(report) + ": ";
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return said + "is a folder, not a file for the report";
  if (fs::exists(status) && !fs::is_regular_file(status)) return said + "is not a regular file (a device or a pipe)";
  const fs::path target = CanonicalFile(path);
  for (const ModelJob& job : list.jobs) {
    if (target == CanonicalFile(PathFromUtf8(job.input))) return said + "is a model the run reads";
    if (job.modelFile.empty()) continue;
    const fs::path modelFile = PathFromUtf8(job.modelFile);
    if (target == modelFile) return said + "is a model file the run writes";
    if (target.parent_path() == modelFile.parent_path() / "images" &&
        IsTextureNameOf(Utf8FromPath(target.filename()), Utf8FromPath(modelFile.stem()))) {
      return said + "is a texture image the run writes";
    }
  }
  return {};
}

ModelList ListModels(const std::vector<std::string>& operands, const std::string& outputFolder) {
  ModelList list;
  for (const std::string& operand : operands) {
    // The first such argument is said; the others are listed all the same (the Windows program
    // converts them, where the console refuses the run).
    if (std::string why = NotAModel(operand); !why.empty()) {
      if (list.error.empty()) list.error = std::move(why);
      continue;
    }
    const fs::path path = PathFromUtf8(operand);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      list.jobs.push_back({operand, OutputFolderFor(path, {}, outputFolder), {}, {}});
      continue;
    }
    std::vector<fs::path> found;
    FindModels(path, 0, found, list.unreadFolders);
    std::sort(found.begin(), found.end());
    if (found.empty()) list.emptyFolders.push_back(operand);
    // Several arguments each keep their own name below the output folder: their models would
    // otherwise meet there, subfolders and images alike.
    const bool keepName = operands.size() > 1;
    for (const fs::path& model : found) {
      list.jobs.push_back({Utf8FromPath(model), OutputFolderFor(model, path, outputFolder, keepName), {}, {}});
    }
  }
  // Two models that would write one model file (house.dae and house.obj side by side, or two
  // folders' models into one output folder): the first is converted.
  std::map<fs::path, const ModelJob*> writers;
  for (ModelJob& job : list.jobs) {
    const fs::path modelFile = CanonicalFile(NativePath(ModelFileOf(job)));
    job.modelFile = Utf8FromPath(modelFile);
    const auto [at, first] = writers.emplace(modelFile, &job);
    if (!first) job.skipped = "not converted: its model file is that of " + at->second->input;
  }
  return list;
}

ModelList ShardOf(const ModelList& list, int shard, int shards) {
  // A model's group: its images folder and its model file's name without the digits it ends in
  // (x, x1 and x12 share one). Groups are dealt out in turn, in the byte order of their keys.
  std::map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < list.jobs.size(); ++i) {
    const ModelJob& job = list.jobs[i];
    std::string stem = Utf8FromPath(PathFromUtf8(job.modelFile.empty() ? job.input : job.modelFile).stem());
    stem.erase(stem.find_last_not_of("0123456789") + 1);
    groups[ImagesFolderKey(job) + '\0' + stem].push_back(i);
  }
  std::vector<std::size_t> taken;
  std::size_t turn = 0;
  for (const auto& [key, members] : groups) {
    if (turn++ % static_cast<std::size_t>(shards) == static_cast<std::size_t>(shard - 1)) {
      taken.insert(taken.end(), members.begin(), members.end());
    }
  }
  std::sort(taken.begin(), taken.end());  // in the order of the whole list
  ModelList part;
  part.error = list.error;
  for (const std::size_t i : taken) part.jobs.push_back(list.jobs[i]);
  // The run's own words on folders belong to one part: the first.
  if (shard == 1) {
    part.emptyFolders = list.emptyFolders;
    part.unreadFolders = list.unreadFolders;
  }
  return part;
}

}  // namespace talvorin
