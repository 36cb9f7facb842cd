/*
 * Walks the bytes of a model file once from front to back and collects what is wrong instead of
 * stopping at the first finding. CheckModelFile builds a Checker and calls Run, which tests the
 * header and then has Mesh check one record after another, each call moving the shared offset on.
 * A bad value is noted and the walk goes on. A count that is negative or does not fit ends it,
 * because the place of everything after it is then unknown.
 */
#include "modelfile/model_check.h"

#include <cmath>
#include <cstdint>

#include "base/text/text.h"
#include "base/numbers/little_endian.h"
#include "modelfile/model_records.h"

namespace talvorin {
namespace {


// Serves for one Run, which moves result_ out. It holds a view of the bytes and a reference to the
// folder's path, so both must outlive it.
class Checker {
 public:
  Checker(std::span<const unsigned char> bytes, const std::filesystem::path& imagesFolder)
      : bytes_(bytes), imagesFolder_(imagesFolder) {}

  ModelCheck Run() {
    // The header is 16 bytes of magic, the version at 16 and the mesh count at 20. The reads below
    // have no bounds check of their own and rely on this test.
    if (bytes_.size() < 24) {
      Problem(0, "header", "the file has " + std::to_string(bytes_.size()) + " bytes, less than the 24 of a header");
      return std::move(result_);
    }
    // One differing byte is enough for a report. Neither a wrong magic nor a wrong version ends
    // the walk, so the records are still checked.
    for (std::size_t k = 0; k < kMagicLength; ++k) {
      if (bytes_[k] != kMagic[k]) {
        Problem(0, "magic", "not \"talmodel\" followed by 8 zero bytes");
        break;
      }
    }
    if (le::GetU32(&bytes_[16]) != kModelVersion) {
      Problem(16, "version", "is " + std::to_string(le::GetU32(&bytes_[16])) + ", not 2");
    }
    const std::int32_t meshCount = le::GetI32(&bytes_[20]);
    if (meshCount < 0) {
      Problem(20, "mesh count", "is negative (" + std::to_string(meshCount) + ")");
      return std::move(result_);
    }
    std::size_t at = 24;
    for (std::int32_t i = 0; i < meshCount; ++i) {
      // The 4 bytes added are the vertex count. This one test covers all the fixed fields that
      // Mesh reads, and it ends the loop at the first record that is not there, however large the
      // mesh count is.
      if (Left(at) < kRecordBytesBeforeVertices + 4) {
        Problem(20, "mesh count",
                std::to_string(meshCount) + " meshes do not fit: mesh " + std::to_string(i) + " would start at byte " +
                    std::to_string(at) + " of " + std::to_string(bytes_.size()));
        return std::move(result_);
      }
      if (!Mesh(i, at)) return std::move(result_);
    }
    if (at != bytes_.size()) Problem(at, "end", std::to_string(bytes_.size() - at) + " bytes follow the last mesh");
    return std::move(result_);
  }

 private:
  void Problem(std::size_t offset, std::string field, std::string what) {
    // After 20 problems only the count grows, so a badly damaged file does not pile up messages.
    if (result_.problems.size() < kKeptProblems) result_.problems.push_back({offset, std::move(field), std::move(what)});
    ++result_.problemCount;
  }

  // Gives 0 for an offset past the end, where the unsigned subtraction would wrap to a huge
  // number.
  std::size_t Left(std::size_t at) const { return at <= bytes_.size() ? bytes_.size() - at : 0; }
  float F32(std::size_t at) const { return le::GetF32(&bytes_[at]); }

  // Text up to its first zero unit; reports a field that has none.
  std::u16string Text(std::size_t at, const std::string& field) {
    std::u16string text;
    // Reads up to 1024 bytes unchecked; the caller must have made sure that the whole field is
    // there. Units after the first zero are not looked at.
    for (std::size_t k = 0; k < kTextUnitsOnFile; ++k) {
      const char16_t unit = le::GetU16(&bytes_[at + 2 * k]);
      if (unit == 0) return text;
      text.push_back(unit);
    }
    Problem(at, field, "has no terminating zero unit");
    return text;
  }

  // One record from `at`, whose fixed fields are there; advances `at` past it. False when the
  // rest cannot be found (a count that does not fit), which ends the check.
  bool Mesh(std::int32_t index, std::size_t& at) {
    const std::string mesh = "mesh " + std::to_string(index);
    const std::size_t start = at;
    // The matrix and the colour take the first 76 bytes. Three names of 1024 bytes follow, then a
    // 4-byte factor, which puts the material type name at 76 + 3072 + 4 = 3152. Only the texture
    // name is used further; the others are read just for their terminating zero.
    const std::u16string texture = Text(start + 76, mesh + " texture name");
    Text(start + 76 + kTextBytesOnFile, mesh + " normal map name");
    Text(start + 76 + 2 * kTextBytesOnFile, mesh + " specular map name");
    Text(start + 76 + 3 * kTextBytesOnFile + 4, mesh + " material type name");
    if (!texture.empty()) {
      std::error_code ec;
      // The name is tested before it is joined to the folder, so a name with a path in it is never
      // looked up on disk. With ec, a failed lookup counts as a missing file instead of throwing.
      if (!IsPlainFileName(texture)) {
        Problem(start + 76, mesh + " texture name", "\"" + Utf8FromUtf16(texture) + "\" is not a plain file name");
      } else if (!std::filesystem::is_regular_file(imagesFolder_ / NativePath(texture), ec)) {
        Problem(start + 76, mesh + " texture name",
                "\"" + Utf8FromUtf16(texture) + "\" is not in " + Utf8FromPath(imagesFolder_));
      }
    }

    const std::size_t vertexCountAt = start + kRecordBytesBeforeVertices;
    const std::int32_t vertexCount = le::GetI32(&bytes_[vertexCountAt]);
    if (vertexCount < 0) {
      Problem(vertexCountAt, mesh + " vertex count", "is negative (" + std::to_string(vertexCount) + ")");
      return false;
    }
    const std::size_t vertices = vertexCountAt + 4;
    // Dividing the bytes left avoids a product that could overflow. With 100 bytes left, 100 / 56
    // = 1, so a count of 2 is reported.
    if (Left(vertices) / kVertexBytesOnFile < static_cast<std::size_t>(vertexCount)) {
      Problem(vertexCountAt, mesh + " vertex count",
              std::to_string(vertexCount) + " vertices do not fit in the " + std::to_string(Left(vertices)) +
                  " bytes left");
      return false;
    }
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v) {
      const std::size_t p = vertices + v * kVertexBytesOnFile;
      struct Field {
        std::size_t offset;
        std::size_t floats;
        const char* name;
      };
      // The two copies of the auxiliary vector, at 24 and 36, are not tested. A field is reported
      // once, at its own start, even if several of its numbers are not finite.
      for (const Field& field : {Field{0, 3, "position"}, Field{12, 3, "normal"}, Field{48, 2, "texture coordinate"}}) {
        for (std::size_t k = 0; k < field.floats; ++k) {
          if (!std::isfinite(F32(p + field.offset + 4 * k))) {
            Problem(p + field.offset, mesh + " vertex " + std::to_string(v) + " " + field.name, "is not finite");
            break;
          }
        }
      }
    }

    const std::size_t indexCountAt = vertices + static_cast<std::size_t>(vertexCount) * kVertexBytesOnFile;
    if (Left(indexCountAt) < 4) {
      Problem(indexCountAt, mesh + " index count", "the file ends before it");
      return false;
    }
    const std::int32_t indexCount = le::GetI32(&bytes_[indexCountAt]);
    if (indexCount < 0) {
      Problem(indexCountAt, mesh + " index count", "is negative (" + std::to_string(indexCount) + ")");
      return false;
    }
    const std::size_t indices = indexCountAt + 4;
    // The mesh name must fit after the indices too. With 1036 bytes left, 3 indices leave exactly
    // the 1024 it needs, while 4 leave 1020 and are reported. The second test runs only once the
    // first has shown that the indices fit.
    if (Left(indices) / 4 < static_cast<std::size_t>(indexCount) ||
        Left(indices + 4 * static_cast<std::size_t>(indexCount)) < kTextBytesOnFile) {
      Problem(indexCountAt, mesh + " index count",
              std::to_string(indexCount) + " indices and the mesh name do not fit in the " +
                  std::to_string(Left(indices)) + " bytes left");
      return false;
    }
    // The indices can still be found, so this does not end the check.
    if (indexCount % 3 != 0) {
      Problem(indexCountAt, mesh + " index count", std::to_string(indexCount) + " is not a multiple of 3");
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(indexCount); ++k) {
      const std::int32_t value = le::GetI32(&bytes_[indices + 4 * k]);
      // With 4 vertices, 3 passes and 4 is reported; in a mesh without vertices every index is
      // reported.
      if (value < 0 || value >= vertexCount) {
        Problem(indices + 4 * k, mesh + " index " + std::to_string(k),
                std::to_string(value) + " is outside the mesh's " + std::to_string(vertexCount) + " vertices");
      }
    }
    const std::size_t name = indices + 4 * static_cast<std::size_t>(indexCount);
    Text(name, mesh + " mesh name");
    at = name + kTextBytesOnFile;
    return true;
  }

  std::span<const unsigned char> bytes_;
  const std::filesystem::path& imagesFolder_;
  ModelCheck result_;
};

}  // namespace

bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The zero unit needs its own search, since the list of separators is itself a zero-terminated
  // string and ends before it.
  return name.find_first_of(u"/\\:") == std::u16string_view::npos && name.find(u'\0') == std::u16string_view::npos;
}

ModelCheck CheckModelFile(std::span<const unsigned char> bytes, const std::filesystem::path& imagesFolder) {
  return Checker(bytes, imagesFolder).Run();
}

}  // namespace talvorin
