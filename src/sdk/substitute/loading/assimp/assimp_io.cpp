/*
 * Answers Assimp's file requests from memory. Exists, Open and ReadWhole first pass the name
 * through Allowed, which gives a normal path or an empty one as refusal. Open wraps the bytes in a
 * BytesStream, which Close deletes. Names refused for their links gather in linksOut_, which the
 * loader checks after the import.
 */
#include "sdk/substitute/loading/assimp/assimp_io.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/files/read_file.h"
#include "base/text/text.h"

namespace substitute {
namespace {

// A file's bytes in memory: the model's, borrowed, or another file's, owned.
class BytesStream final : public Assimp::IOStream {
 public:
  // The view points into the bytes_ of the ModelFolderIO, which must outlive the stream.
  explicit BytesStream(std::string_view borrowed) : view_(borrowed) {}
  explicit BytesStream(std::string owned) : owned_(std::move(owned)), view_(owned_) {}

  size_t Read(void* into, size_t size, size_t count) override {
    if (size == 0) return 0;
    // Only whole items count: with 10 bytes left, items of 4 give at most 2, and 2 bytes stay
    // unread. Dividing avoids a size * count that could overflow.
    const size_t n = std::min(count, (view_.size() - at_) / size);
    if (n > 0) std::memcpy(into, view_.data() + at_, n * size);
    at_ += n * size;
    return n;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    size_t base = 0;
    if (origin == aiOrigin_CUR) base = at_;
    if (origin == aiOrigin_END) base = view_.size();
    // The first test keeps the subtraction from wrapping, and the second avoids overflow in base +
    // offset. A refused seek leaves at_ unchanged.
    if (offset > view_.size() || base > view_.size() - offset) return aiReturn_FAILURE;
    at_ = base + offset;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return at_; }
  size_t FileSize() const override { return view_.size(); }
  void Flush() override {}

 private:
  // Declared before view_, because members are initialised in this order and view_ may look into
  // it.
  std::string owned_;
  std::string_view view_;
  size_t at_ = 0;
};

}  // namespace

namespace {

// Whether `path` lies below `folder` (both normal paths).
bool Below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path inside = path.lexically_relative(folder);
  // Whole components are compared: against /a/model, /a/model2/x becomes ../model2/x and is
  // refused, though the text starts alike.
  return !inside.empty() && !inside.is_absolute() && *inside.begin() != "..";
}

}  // namespace

ModelFolderIO::ModelFolderIO(std::filesystem::path model, std::string bytes)
    : model_(model.lexically_normal()), folder_(model_.parent_path()), bytes_(std::move(bytes)) {
  std::error_code ec;
  realFolder_ = std::filesystem::weakly_canonical(folder_, ec);
  if (ec) realFolder_ = folder_;
}

std::filesystem::path ModelFolderIO::Allowed(const char* file) const {
  if (file == nullptr) return {};
  std::filesystem::path path = talvorin::PathFromUtf8(file);
  if (path.is_relative()) path = folder_ / path;
  // Folds ".." away before the test: in /m, "tex/../../x" becomes /x, which is not below /m.
  path = path.lexically_normal();
  if (path == model_) return path;
  if (!Below(path, folder_)) return {};
  // Inside by its name, and inside where it really is: a link in the folder may point anywhere.
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  if (ec) return {};
  // Both sides are resolved, so a folder that is itself reached through a link still contains its
  // own files.
  if (!Below(real, realFolder_)) {
    const std::string name = talvorin::Utf8FromPath(path.lexically_relative(folder_));
    if (std::find(linksOut_.begin(), linksOut_.end(), name) == linksOut_.end()) linksOut_.push_back(name);
    return {};
  }
  return path;
}

bool ModelFolderIO::Exists(const char* file) const {
  const std::filesystem::path path = Allowed(file);
  if (path.empty()) return false;
  std::error_code ec;
  return path == model_ || std::filesystem::is_regular_file(path, ec);
}

char ModelFolderIO::getOsSeparator() const {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

Assimp::IOStream* ModelFolderIO::Open(const char* file, const char* mode) {
  // Reading only: the readers write nothing.
  if (mode == nullptr || std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) return nullptr;
  const std::filesystem::path path = Allowed(file);
  if (path.empty()) return nullptr;
  if (path == model_) return new BytesStream(std::string_view(bytes_));
  std::optional<std::string> bytes = talvorin::ReadRegularFile(path);
  return bytes ? new BytesStream(std::move(*bytes)) : nullptr;
}

std::optional<std::string> ModelFolderIO::ReadWhole(const char* file) {
  const std::filesystem::path path = Allowed(file);
  if (path.empty()) return std::nullopt;
  // A copy, so bytes_ stays whole for streams and later calls.
  if (path == model_) return bytes_;
  return talvorin::ReadRegularFile(path);
}

void ModelFolderIO::Close(Assimp::IOStream* stream) { delete stream; }

}  // namespace substitute
