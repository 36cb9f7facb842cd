#include "sdk/substitute/loading/assimp/assimp_failure.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace substitute {
namespace {

bool StartsWithUtf16Mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// A binary glTF says its version in the four little-endian bytes after its magic.
bool IsGltf1Binary(std::string_view bytes) {
  if (bytes.size() < 8 || !bytes.starts_with("glTF")) return false;
  std::uint32_t version = 0;
  for (int k = 3; k >= 0; --k) version = version << 8 | static_cast<unsigned char>(bytes[4 + k]);
  return version == 1;
}

bool IsTag(std::string_view at, std::string_view name) {
  if (!at.starts_with(name) || at.size() == name.size()) return false;
  const char next = at[name.size()];
  return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

// The id of the first COLLADA <image> that has no <init_from> (one commented out counts as none),
// "" for one without an id; nothing when every image has one. One pass over the text.
std::optional<std::string> ColladaImageWithoutSource(std::string_view text) {
  bool inImage = false;
  bool hasSource = false;
  std::string id;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      at = text.find("-->", at + 4);
      if (at == std::string_view::npos) break;
    } else if (IsTag(rest, "<image")) {
      if (inImage && !hasSource) return id;
      const std::size_t end = text.find('>', at);
      if (end == std::string_view::npos) break;
      const std::string_view tag = text.substr(at, end - at);
      id.clear();
      if (const std::size_t idAt = tag.find(" id=\""); idAt != std::string_view::npos) {
        const std::string_view value = tag.substr(idAt + 5);
        id = value.substr(0, value.find('"'));
      }
      if (tag.ends_with("/")) return id;  // <image/>: empty
      inImage = true;
      hasSource = false;
      at = end;
    } else if (rest.starts_with("</image>")) {
      if (inImage && !hasSource) return id;
      inImage = false;
    } else if (inImage && IsTag(rest, "<init_from")) {
      hasSource = true;
    }
  }
  if (inImage && !hasSource) return id;
  return std::nullopt;
}

// The lines of an OBJ file, each without its leading blanks, with its number from 1, until
// `visit` returns true; blank lines are passed over. Returns the number of the line it stopped at.
template <typename Visit>
std::optional<std::size_t> FirstObjLine(std::string_view text, Visit visit) {
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    if (visit(line)) return number;
  }
  return std::nullopt;
}

bool IsObjFace(std::string_view line) { return line.starts_with("f ") || line.starts_with("f\t"); }

// The corners of a face line ("f 1/1 2/2 3/3"), up to a comment; empty for any other line.
std::vector<std::string_view> ObjFaceCorners(std::string_view line) {
  std::vector<std::string_view> corners;
  if (!IsObjFace(line)) return corners;
  for (std::size_t at = 1; at < line.size();) {
    const auto word = line.find_first_not_of(" \t\r", at);
    if (word == std::string_view::npos || line[word] == '#') break;
    at = std::min(line.find_first_of(" \t\r", word), line.size());
    corners.push_back(line.substr(word, at - word));
  }
  return corners;
}

// The number of the first line that is an OBJ face ("f") of fewer than three corners, from 1;
// nothing where there is none.
std::optional<std::size_t> ObjShortFaceLine(std::string_view text) {
  return FirstObjLine(text, [](std::string_view line) { return IsObjFace(line) && ObjFaceCorners(line).size() < 3; });
}

// The number of the first OBJ face line that names texture coordinates ("vt") or normals ("vn")
// past those the file has, from 1, with which of the two; nothing where there is none. OBJ counts
// from 1, and a negative number counts back from the last one given so far.
struct MissingReference {
  std::size_t line = 0;
  const char* kind = "";
};
std::optional<MissingReference> ObjMissingReference(std::string_view text) {
  long long textures = 0, normals = 0;
  const auto past = [](std::string_view index, long long count) {
    long long value = 0;
    const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), value);
    // Not a number: the reader's own message says so.
    if (index.empty() || end != index.data() + index.size()) return false;
    return error == std::errc::result_out_of_range || value == 0 || value > count || value < -count;
  };
  const char* kind = "";
  const std::optional<std::size_t> line = FirstObjLine(text, [&](std::string_view line) {
    if (line.starts_with("vt ") || line.starts_with("vt\t")) ++textures;
    if (line.starts_with("vn ") || line.starts_with("vn\t")) ++normals;
    for (const std::string_view corner : ObjFaceCorners(line)) {
      const std::size_t slash = corner.find('/');
      if (slash == std::string_view::npos) continue;
      const std::string_view rest = corner.substr(slash + 1);
      const std::size_t second = rest.find('/');
      if (past(rest.substr(0, second), textures)) {
        kind = "texture coordinates (\"vt\")";
        return true;
      }
      if (second != std::string_view::npos && past(rest.substr(second + 1), normals)) {
        kind = "normals (\"vn\")";
        return true;
      }
    }
    return false;
  });
  if (!line) return std::nullopt;
  return MissingReference{*line, kind};
}

}  // namespace

std::optional<std::size_t> ObjLibraryTheReaderStopsOn(std::string_view bytes) {
  // Every OBJ file passes here before it is read: only the lines that hold "://" are looked at.
  for (std::size_t at = bytes.find("://"); at != std::string_view::npos; at = bytes.find("://", at + 1)) {
    std::string_view after = bytes.substr(at + 3);
    if (after.starts_with('\r')) after.remove_prefix(1);  // the reader ends a line there too
    if (!after.empty() && after[0] != '\n') continue;
    const std::size_t start = bytes.rfind('\n', at) + 1;  // 0 for the first line
    std::string_view line = bytes.substr(start, at - start);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.starts_with("mtllib ") || line.starts_with("mtllib\t")) {
      const std::string_view before = bytes.substr(0, start);
      return static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    }
  }
  return std::nullopt;
}

std::string ExplainAssimpFailure(OpenFormat format, std::string_view bytes, std::string_view reason) {
  const std::string said = "(the reader says: " + std::string(reason) + ")";
  if (StartsWithUtf16Mark(bytes)) return "the file is UTF-16 text, which is not read: save it as UTF-8 " + said;
  if (format == OpenFormat::Gltf && IsGltf1Binary(bytes)) {
    return "a glTF 1.0 binary file is not read: export it as glTF 2.0, or as a glTF 1.0 .gltf text file";
  }
  if (reason.starts_with("Validation failed: ") && reason.find("contains no faces") != std::string_view::npos) {
    return "a mesh of the file has points or lines but no faces, and only faces are converted " + said;
  }
  // Assimp's OBJ reader files a face of one or two corners among the polygons, which its
  // validator then refuses in its own terms ("aiMesh::mFaces[0] is a POINT ...").
  if (format == OpenFormat::Obj && reason.starts_with("Validation failed: aiMesh::mFaces[") &&
      (reason.find("is a POINT") != std::string_view::npos || reason.find("is a LINE") != std::string_view::npos)) {
    // The reader also drops the corners of a face that names texture coordinates or normals the
    // file does not have, and the face it is left with is refused in the same words.
    if (const std::optional<std::size_t> line = ObjShortFaceLine(bytes)) {
      return "line " + std::to_string(*line) + " is a face (\"f\") of fewer than three corners, which the OBJ reader "
             "cannot take: points are written with \"p\" and lines with \"l\" " + said;
    }
    if (const std::optional<MissingReference> missing = ObjMissingReference(bytes)) {
      return "line " + std::to_string(missing->line) + " is a face (\"f\") that names " + missing->kind +
             " the file does not have, which the OBJ reader cannot take: give them, or leave them out of the face " +
             said;
    }
    return "a face (\"f\") of the file cannot be read by the OBJ reader " + said;
  }
  if (format == OpenFormat::Collada && reason.find("Invalid texture") != std::string_view::npos) {
    if (const std::optional<std::string> id = ColladaImageWithoutSource(bytes)) {
      return "the image " + (id->empty() ? std::string("without an id") : "\"" + *id + "\"") +
             " names no file and holds no data: its <init_from> is missing or commented out " + said;
    }
  }
  return std::string(reason);
}

}  // namespace substitute
