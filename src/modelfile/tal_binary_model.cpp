/*
 * Saves a model as a flat binary file, through a replace-on-success write that other exporters can
 * use with their own callback. Save first checks the counts, then passes a callback that emits the
 * header and the mesh records in order. Those bytes go to a partial file beside the target, which
 * must close without error before it is moved over the target. DescribeSaveFailure probes the
 * paths afresh, so its words reflect the disk at the time of the call, not of the failure.
 */
#include "modelfile/tal_binary_model.h"

#include <algorithm>
#include <ostream>

#include "base/files/new_file.h"
#include "base/text/text.h"
#include "modelfile/move_file_over.h"

namespace talvorin {
namespace {

// Negative counts are refused before the casts to size_t, which would turn them into huge values.
// A null mesh pointer also fails, so the writing code can dereference each record.
bool Consistent(const BinaryModel& model) {
  if (model.meshCount < 0 || static_cast<std::size_t>(model.meshCount) != model.meshes.size()) return false;
  for (const auto& mesh : model.meshes) {
    if (!mesh || mesh->vertexCount < 0 || mesh->indexCount < 0 ||
        static_cast<std::size_t>(mesh->vertexCount) != mesh->vertices.size() ||
        static_cast<std::size_t>(mesh->indexCount) != mesh->indices.size()) {
      return false;
    }
  }
  return true;
}

// The first `count` items, run by run.
template <typename T, typename Write>
void WriteRuns(const ChunkedArray<T>& items, std::int32_t count, Write write) {
  // With count 5 and runs of 4 and 4, the first call gets 4 items and the second 1; later runs are
  // skipped because left is 0.
  std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
  items.ForEachRun([&](const T* run, std::size_t n) {
    n = std::min(n, left);
    if (n > 0) write(run, n);
    left -= n;
  });
}

void WriteHeader(ByteWriter& out, const BinaryModel& model) {
  out.Bytes(model.magic.data(), model.magic.size());
  out.U32(model.version);  // the version byte and three zero bytes
  out.I32(model.meshCount);
}

}  // namespace

std::filesystem::path PartialPathFor(const std::filesystem::path& filePath) {
  std::filesystem::path partial = filePath;
  partial += ".partial";
  return partial;
}

std::string DescribeSaveFailure(SaveError error, const std::filesystem::path& filePath) {
  std::error_code ec;
  const auto inTheWay = [&ec](const std::filesystem::path& p) { return std::filesystem::is_directory(p, ec); };
  switch (error) {
    case SaveError::None:
      return "written";
    case SaveError::Inconsistent:
      return "a mesh record's counts disagree with its lists";
    case SaveError::CannotCreate: {
      // A bare file name has no parent path, so the current folder is examined instead.
      const std::filesystem::path folder = filePath.has_parent_path() ? filePath.parent_path() : ".";
      if (!std::filesystem::is_directory(folder, ec)) return "the folder does not exist";
      if (inTheWay(PartialPathFor(filePath))) return "a folder is in the way: " + Utf8FromPath(PartialPathFor(filePath));
      return "no file can be created in the folder (is it read-only?)";
    }
    case SaveError::NameTooLong:
      return "the file name is too long for the file system: " + Utf8FromPath(PartialPathFor(filePath).filename());
    case SaveError::CannotWrite:
      return "writing stopped part-way (is the disk full?)";
    case SaveError::CannotReplace:
      if (inTheWay(filePath)) return "a folder is in the way: " + Utf8FromPath(filePath);
      return "the finished file could not take the place of the earlier one (is it in use?)";
  }
  return "unknown error";
}

SaveError WriteFileReplacing(const std::filesystem::path& filePath, const std::function<void(std::ostream&)>& write) {
  const std::filesystem::path partial = PartialPathFor(filePath);
  NewFile file;
  if (!file.Create(partial)) return file.NameTooLong() ? SaveError::NameTooLong : SaveError::CannotCreate;
  std::error_code ec;
  // symlink_status does not follow links, so a target that is a link, or is missing, skips this
  // step.
  if (std::filesystem::symlink_status(filePath, ec).type() == std::filesystem::file_type::regular) {
    file.HandOverAsWritten();
  }
  SetPendingFile(partial);
  {
    std::ostream stream(&file);
    write(stream);
  }
  SaveError result = SaveError::None;
  // The callback returns nothing and the stream's state is not examined, so a failed write has to
  // show here, before the move.
  if (!file.Close()) {
    result = SaveError::CannotWrite;
  } else if (!MoveFileOver(partial, filePath)) {
    result = SaveError::CannotReplace;
  }
  std::error_code ignored;
  // A failed removal goes into its own error code and leaves the result as it was.
  if (result != SaveError::None) std::filesystem::remove(partial, ignored);
  ClearPendingFile();
  return result;
}

SaveError TalBinaryModel::Save(const std::filesystem::path& filePath, const BinaryModel* binaryModel) {
  if (binaryModel == nullptr || !Consistent(*binaryModel)) return SaveError::Inconsistent;
  return WriteFileReplacing(filePath, [binaryModel](std::ostream& stream) {
    ByteWriter out(stream);
    WriteHeader(out, *binaryModel);
    for (std::int32_t i = 0; i < binaryModel->meshCount; ++i) WriteMeshData(out, binaryModel->meshes[i].get());
  });
}

// The matrix through the material type name take 64 + 12 + 3 * 1024 + 4 + 1024 = 4176 bytes, so
// the vertex count sits at that offset in each record. The mesh name comes last, after the
// indices.
void TalBinaryModel::WriteMeshData(ByteWriter& ofs, const MeshData* mesh) {
  for (float m : mesh->matrix) ofs.F32(m);
  ofs.F32(mesh->color.x);
  ofs.F32(mesh->color.y);
  ofs.F32(mesh->color.z);
  ofs.Text(mesh->textureName);
  ofs.Text(mesh->normalMapName);
  ofs.Text(mesh->specularMapName);
  ofs.F32(mesh->materialFactor);
  ofs.Text(mesh->materialTypeName);
  ofs.I32(mesh->vertexCount);
  WriteRuns(mesh->vertices, mesh->vertexCount, [&ofs](const Vertex* run, std::size_t n) { ofs.Vertices(run, n); });
  ofs.I32(mesh->indexCount);
  WriteRuns(mesh->indices, mesh->indexCount, [&ofs](const std::int32_t* run, std::size_t n) { ofs.I32s(run, n); });
  ofs.Text(mesh->meshName);
}

}  // namespace talvorin
