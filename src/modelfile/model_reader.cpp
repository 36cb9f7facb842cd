/*
 * Turns the bytes of a model file into records, stopping at the first error. ReadModelFile loads
 * the file and passes it to ParseModelFile, which checks the header and calls ReadMesh once per
 * record. All of them read through one Cursor, whose position is both the next byte to decode and
 * the offset reported when a record fails. The fields must therefore be read in exactly the order
 * of the file.
 */
#include "modelfile/model_reader.h"

#include <algorithm>
#include <vector>

#include "base/numbers/little_endian.h"
#include "base/files/read_file.h"

namespace talvorin {
namespace {

// A read position that moves on with each value. Take does not check the length, so Has or Left
// must be asked first; once past the end, Left would wrap to a huge number.
class Cursor {
 public:
  explicit Cursor(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::size_t Offset() const { return at_; }
  std::size_t Left() const { return bytes_.size() - at_; }
  bool Has(std::size_t n) const { return Left() >= n; }

  const unsigned char* Take(std::size_t n) {
    const unsigned char* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }
  float F32() { return le::GetF32(Take(4)); }
  std::int32_t I32() { return le::GetI32(Take(4)); }
  TextField Text() {
    TextField field{};
    const unsigned char* p = Take(kTextBytesOnFile);
    for (std::size_t i = 0; i < kTextUnitsOnFile; ++i) field[i] = static_cast<char16_t>(le::GetU16(p + 2 * i));
    return field;
  }

 private:
  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
};

// The result holds an empty model: records read before the error are dropped.
ReadResult Fail(ReadError error, std::size_t offset) {
  ReadResult result;
  result.error = error;
  result.offset = offset;
  return result;
}

// Reads one mesh record; on failure returns the error, with the cursor where reading stopped.
ReadError ReadMesh(Cursor& in, MeshData& mesh) {
  // Covers every read up to and including the vertex count.
  if (!in.Has(kRecordBytesBeforeVertices + 4)) return ReadError::Truncated;
  for (float& m : mesh.matrix) m = in.F32();
  // A braced list is evaluated from left to right, so the three reads keep the file's order; as
  // arguments of a plain function call they might not.
  mesh.color = {in.F32(), in.F32(), in.F32()};
  mesh.textureName = in.Text();
  mesh.normalMapName = in.Text();
  mesh.specularMapName = in.Text();
  mesh.materialFactor = in.F32();
  mesh.materialTypeName = in.Text();
  mesh.vertexCount = in.I32();
  if (mesh.vertexCount < 0) return ReadError::NegativeCount;
  // Must come before the resize, so that a false count cannot ask for more vertices than the file
  // has bytes for.
  if (in.Left() / kVertexBytesOnFile < static_cast<std::size_t>(mesh.vertexCount)) return ReadError::Truncated;
  mesh.vertices.resize(static_cast<std::size_t>(mesh.vertexCount));
  for (Vertex& v : mesh.vertices) {
    v.position = {in.F32(), in.F32(), in.F32()};
    v.normal = {in.F32(), in.F32(), in.F32()};
    v.auxiliary = {in.F32(), in.F32(), in.F32()};
    in.Take(12);  // the auxiliary vector's second copy
    v.uv = {in.F32(), in.F32()};
  }
  if (!in.Has(4)) return ReadError::Truncated;
  mesh.indexCount = in.I32();
  if (mesh.indexCount < 0) return ReadError::NegativeCount;
  if (in.Left() / 4 < static_cast<std::size_t>(mesh.indexCount)) return ReadError::Truncated;
  mesh.indices.resize(static_cast<std::size_t>(mesh.indexCount));
  // Indices are stored as they are, without comparing them with the vertex count; ExportGlb makes
  // that test itself.
  for (std::int32_t& index : mesh.indices) index = in.I32();
  if (!in.Has(kTextBytesOnFile)) return ReadError::Truncated;
  mesh.meshName = in.Text();
  return ReadError::None;
}

}  // namespace

std::string_view Describe(ReadError error) {
  switch (error) {
    case ReadError::None:
      return "read";
    case ReadError::CannotOpen:
      return "the file cannot be opened (or is not a regular file)";
    case ReadError::BadMagic:
      return "the file does not start with \"talmodel\"";
    case ReadError::BadVersion:
      return "the file is not of version 2";
    case ReadError::NegativeCount:
      return "a count is negative";
    case ReadError::Truncated:
      return "the file ends inside a record";
    case ReadError::TrailingBytes:
      return "bytes follow the last mesh record";
  }
  return "unknown error";
}

ReadResult ParseModelFile(std::span<const unsigned char> bytes) {
  Cursor in(bytes);
  if (!in.Has(24)) return Fail(ReadError::Truncated, bytes.size());
  if (!std::equal(kMagic, kMagic + kMagicLength, in.Take(kMagicLength))) return Fail(ReadError::BadMagic, 0);
  // Header errors give the start of the bad field, here 16.
  if (le::GetU32(in.Take(4)) != kModelVersion) return Fail(ReadError::BadVersion, 16);
  const std::int32_t meshCount = in.I32();
  if (meshCount < 0) return Fail(ReadError::NegativeCount, 20);

  ReadResult result;
  result.model = MakeEmptyModel();
  result.model.meshCount = meshCount;
  // Nothing is reserved from meshCount, so a count that is too large ends as Truncated at the
  // first missing record.
  for (std::int32_t i = 0; i < meshCount; ++i) {
    auto mesh = std::make_unique<MeshData>();
    const ReadError error = ReadMesh(in, *mesh);
    // The offset is where the cursor stopped: for a negative vertex count that is just after the
    // count, not at its start.
    if (error != ReadError::None) return Fail(error, in.Offset());
    result.model.meshes.push_back(std::move(mesh));
  }
  if (in.Left() != 0) return Fail(ReadError::TrailingBytes, in.Offset());
  return result;
}

ReadResult ReadModelFile(const std::filesystem::path& file) {
  const auto bytes = ReadRegularFile(file);
  if (!bytes) return Fail(ReadError::CannotOpen, 0);
  // The records are copies, so the result stays valid when the file's bytes are freed on return.
  return ParseModelFile(BytesOf(*bytes));
}

}  // namespace talvorin
