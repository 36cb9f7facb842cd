// Helpers shared by the tests: temporary folders, files, a recording platform. They need no SDK,
// so the tests that use only them build against the vendor's SDK too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/job/platform.h"
#include "modelfile/model_records.h"

namespace talvorin::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(const std::filesystem::path& name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

std::vector<unsigned char> ReadBytes(const std::filesystem::path& file);

// A platform that records what the job shows and asks, for tests that run the job with no window.
class RecordingPlatform final : public Platform {
 public:
  explicit RecordingPlatform(std::vector<std::u16string> arguments) : arguments_(std::move(arguments)) {}

  std::vector<std::u16string> Arguments() override { return arguments_; }
  void ShowMessage(const Message& message) override { messages.push_back(message); }
  void RequestExit() override { ++exitRequests; }

  std::vector<Message> messages;
  int exitRequests = 0;

 private:
  std::vector<std::u16string> arguments_;
};

// The arguments of a run on `input`, as UTF-16.
std::vector<std::u16string> ArgumentsFor(const std::filesystem::path& input);

// Printable UTF-16 for assertion messages.
std::string Printable(std::u16string_view text);

// True when the process can create files in a folder whose write permission was removed
// (running as root, say), so read-only tests cannot show anything.
bool WritesIgnorePermissions(const std::filesystem::path& folder);

// A model of one triangle, textured with `textureName`: the smallest record the model-file tests
// spoil or export.
BinaryModel OneTexturedTriangle(std::u16string_view textureName);

}  // namespace talvorin::test
