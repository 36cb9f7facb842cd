// Finds the image that a model file names. Exported models often name textures by absolute or
// Windows paths from the author's machine, or keep them in a sibling folder: a name that is not
// found where it points is looked up by file name, ignoring case, in the model's folder and then
// below the model's parent folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace substitute {

class TextureFinder {
 public:
  explicit TextureFinder(std::filesystem::path modelFolder) : modelFolder_(std::move(modelFolder)) {}

  // The file the model's texture reference `name` (UTF-8, as written in the model) denotes, or
  // nothing when no such file is found.
  std::optional<std::filesystem::path> Find(const std::string& name);

  // Where Find found nothing: the one image file, of a type that is read, below the model's own
  // folder, whose name without its extension equals that of `name` (authors often convert their
  // images later: "crate-base.png" for "crate-base.bmp"), or else, where `name` looks cut (a stem
  // of eight letters, or a name of twelve characters, as 3DS files store them), starts with it.
  // Never for a stem of one or two letters; nothing where no file, or several, would do.
  std::optional<std::filesystem::path> FindByStem(const std::string& name);

 private:
  // Lower-case file name -> file, for the files below `folder` (a bounded search, sorted, so the
  // same tree always gives the same answer).
  const std::multimap<std::string, std::filesystem::path>& Index(const std::filesystem::path& folder);

  std::filesystem::path modelFolder_;
  std::map<std::filesystem::path, std::multimap<std::string, std::filesystem::path>> indexes_;
};

}  // namespace substitute
