// The models a run converts: its model arguments as given, and the model files found in its
// folder arguments, each with the folder its model file goes into.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace talvorin {

struct ModelJob {
  std::string input;         // the model's path, as given or found (UTF-8)
  std::string outputFolder;  // where its model file and images go; empty: beside the input
  std::string skipped;       // why it is not converted (its model file is another's), else empty
  std::string modelFile;     // the model file it writes, its path made canonical (UTF-8)
};

struct ModelList {
  std::vector<ModelJob> jobs;
  std::string error;                      // the first argument that is not a model file nor a folder
  std::vector<std::string> emptyFolders;  // folders without a model file in them
  // Folders below a folder argument that could not be searched, each with why (printable).
  std::vector<std::string> unreadFolders;
};

// `outputFolder` empty: each model file beside its input; else below it, a folder argument's
// subfolders mirrored. A model whose model file another model of the list writes first (the same
// file, however its path is written: x.stl and ./x.obj, a//x.stl, a folder reached through a
// link) is kept with a reason, not converted: neither would otherwise survive.
[[nodiscard]] ModelList ListModels(const std::vector<std::string>& operands, const std::string& outputFolder);

// The file a path names, however it is written: absolute, without "." and "..", the links of its
// existing folders resolved.
[[nodiscard]] std::filesystem::path CanonicalFile(const std::filesystem::path& file);

// Whether two models of a run may write texture files of the same names: their model files are
// in one folder, so their images share a folder, and one's name is the other's with digits after
// it ("x" and "x1": x's 11th texture and x1's first are both x10tex.jpg).
[[nodiscard]] bool TextureNamesMayMeet(const ModelJob& a, const ModelJob& b);

// The `shard`-th of `shards` parts of the list (1 <= shard <= shards): the same part wherever it
// is made from the same arguments, and every model in exactly one part. Models whose texture
// names may meet (x and x1 in one folder) are in one part, so that parts converted at once on
// several machines never write the same image file.
[[nodiscard]] ModelList ShardOf(const ModelList& list, int shard, int shards);

// The folder a model's texture files go into, as text that is equal for equal folders.
[[nodiscard]] std::string ImagesFolderKey(const ModelJob& job);

// The texture files each images folder got from a run's models so far: a later model whose names
// may meet theirs does not replace them (see TextureNamesMayMeet).
class WrittenTextures {
 public:
  void Remember(const ModelJob& job, const std::vector<std::u16string>& textureFiles);
  // The names `job` must leave alone.
  [[nodiscard]] const std::set<std::u16string>& TakenFor(const ModelJob& job) const;

 private:
  std::map<std::string, std::set<std::u16string>> byFolder_;
};

// Why `report` may not be the run's report file, or empty: it is an input of the run, a model file
// or texture image the run writes, or something other than a file (a folder, a device, a FIFO).
[[nodiscard]] std::string ReportTargetRefusal(const std::string& report, const ModelList& list);

}  // namespace talvorin
