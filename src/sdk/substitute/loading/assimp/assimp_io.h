// All of Assimp's file access goes through here: the model file is served from the bytes already
// read, and any other file it asks for (an OBJ's material library, a glTF buffer) only when it is a
// regular file inside the model's folder, where it really is once links are resolved, read whole
// in one sized read. So a reference to /etc/passwd, a link in the folder that points at a private
// file elsewhere, or a FIFO is a file that does not exist, a read never blocks, and every byte
// read is an allocation that the memory budget counts.
#pragma once

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace substitute {

class ModelFolderIO final : public Assimp::IOSystem {
 public:
  // `model` is absolute; `bytes` are its contents.
  ModelFolderIO(std::filesystem::path model, std::string bytes);

  bool Exists(const char* file) const override;
  char getOsSeparator() const override;
  Assimp::IOStream* Open(const char* file, const char* mode) override;
  void Close(Assimp::IOStream* stream) override;

  // The whole of a file the model names, under the same rules; nothing where it may not be read.
  [[nodiscard]] std::optional<std::string> ReadWhole(const char* file);

  [[nodiscard]] std::string_view ModelBytes() const { return bytes_; }
  // The names the model gave of links inside its folder that lead out of it, in the order asked.
  [[nodiscard]] const std::vector<std::string>& LinksOut() const { return linksOut_; }

 private:
  // The file as a normal path, or empty when it is not the model or inside the model's folder.
  [[nodiscard]] std::filesystem::path Allowed(const char* file) const;

  std::filesystem::path model_;
  std::filesystem::path folder_;
  std::filesystem::path realFolder_;  // the folder with its links resolved
  std::string bytes_;
  mutable std::vector<std::string> linksOut_;
};

}  // namespace substitute
