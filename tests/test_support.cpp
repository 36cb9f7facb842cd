/*
 * Builds the temporary folders, files, program arguments and sample model that the tests work on,
 * and reads results back as raw bytes. A TempDir owns its folder from construction to destruction,
 * so a path returned by its Write is good only while that object lives. Paths and names pass
 * between UTF-8 and UTF-16 here, so tests can feed the job and still print readable failures.
 */
#include "test_support.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "base/text/text.h"

namespace talvorin::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The counter keeps folders of one process apart, the random number those of processes running
  // side by side.
  path_ = std::filesystem::temp_directory_path() /
          ("talvorin-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restores the owner's rights first: entries of a folder left read-only could not be removed.
  // Both calls take an error code because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::filesystem::path& name, std::string_view content) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return file;
}

std::vector<unsigned char> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::u16string> ArgumentsFor(const std::filesystem::path& input) {
#ifdef _WIN32
  const std::wstring wide = input.wstring();
  return {u"talvorin-import", std::u16string(wide.begin(), wide.end())};
#else
  return {u"talvorin-import", Utf16FromUtf8(input.string())};
#endif
}

std::string Printable(std::u16string_view text) { return Utf8FromUtf16(text); }

bool WritesIgnorePermissions(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "probe";
  { std::ofstream out(probe); }
  std::error_code ec;
  // A failed open throws nothing, so whether the file exists is the answer.
  const bool created = std::filesystem::exists(probe, ec);
  std::filesystem::remove(probe, ec);
  return created;
}

BinaryModel OneTexturedTriangle(std::u16string_view textureName) {
  auto mesh = std::make_unique<MeshData>();
  mesh->textureName = MakeTextField(textureName);
  mesh->vertices.resize(3);
  mesh->vertices[1].position = {1, 0, 0};
  mesh->vertices[2].position = {0, 1, 0};
  // The counts are fields apart from the vectors, so a change to either vector needs its count
  // changed too.
  mesh->vertexCount = 3;
  mesh->indices = {0, 2, 1};
  mesh->indexCount = 3;
  BinaryModel model = MakeEmptyModel();
  model.meshes.push_back(std::move(mesh));
  model.meshCount = 1;
  return model;
}

}  // namespace talvorin::test
