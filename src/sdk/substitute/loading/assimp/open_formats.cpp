#include "sdk/substitute/loading/assimp/open_formats.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "sdk/substitute/loading/assimp/xml_depth.h"

namespace substitute {
namespace {

struct Named {
  std::string_view extension;
  OpenFormat format;
};

constexpr Named kExtensions[] = {
    {".dae", OpenFormat::Collada}, {".gltf", OpenFormat::Gltf}, {".glb", OpenFormat::Gltf},
    {".obj", OpenFormat::Obj},     {".fbx", OpenFormat::Fbx},   {".3ds", OpenFormat::Max3ds},
    {".ply", OpenFormat::Ply},     {".stl", OpenFormat::Stl},   {".off", OpenFormat::Off},
};

// The first kilobytes of a text as ASCII: UTF-16 text (with its byte order mark, which the readers
// convert) is taken a unit at a time, by the unit's low byte.
std::string AsciiStart(std::string_view bytes) {
  bytes = bytes.substr(0, 8192);
  const bool little = bytes.substr(0, 2) == "\xFF\xFE";
  if (!little && bytes.substr(0, 2) != "\xFE\xFF") return std::string(bytes);
  std::string ascii;
  for (std::size_t i = little ? 2 : 3; i < bytes.size(); i += 2) ascii += bytes[i];
  return ascii;
}

std::string_view SkipSpace(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos ? std::string_view() : bytes.substr(start);
}

// Past white space and whole lines of comments (that start with `mark`), as the text readers skip
// them before their first word.
std::string_view SkipSpaceAndComments(std::string_view bytes, char mark) {
  for (bytes = SkipSpace(bytes); bytes.starts_with(mark); bytes = SkipSpace(bytes)) {
    const auto end = bytes.find('\n');
    if (end == std::string_view::npos) return {};
    bytes.remove_prefix(end + 1);
  }
  return bytes;
}

// An FBX text node's start: a name of letters, digits and underscores, then a colon.
bool StartsWithFbxNode(std::string_view text) {
  const auto end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
  return end != std::string_view::npos && end > 0 && text[end] == ':' &&
         !(text[0] >= '0' && text[0] <= '9');
}

// Text as the line-based readers take it: no zero byte in its first kilobytes.
bool IsText(std::string_view bytes) { return bytes.substr(0, 4096).find('\0') == std::string_view::npos; }

bool ContainsNoCase(std::string_view bytes, std::string_view word) {
  return std::search(bytes.begin(), bytes.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != bytes.end();
}

}  // namespace

std::optional<OpenFormat> OpenFormatFor(std::string_view extension) {
  for (const Named& named : kExtensions) {
    if (named.extension == extension) return named.format;
  }
  return std::nullopt;
}

bool IsReadExtension(std::string_view extension) { return OpenFormatFor(extension).has_value(); }

std::vector<std::string_view> ReadExtensions() {
  std::vector<std::string_view> extensions;
  for (const Named& named : kExtensions) extensions.push_back(named.extension);
  return extensions;
}

bool LooksLike(OpenFormat format, std::string_view file) {
  const std::string text = AsciiStart(file);
  const std::string_view bytes = format == OpenFormat::Max3ds || format == OpenFormat::Stl ? file : text;
  switch (format) {
    case OpenFormat::Collada:
      return LooksLikeXml(bytes.substr(0, 4096));
    case OpenFormat::Gltf:
      return file.substr(0, 4) == "glTF" || SkipSpace(bytes.substr(0, 4096)).substr(0, 1) == "{";
    case OpenFormat::Obj:
      return IsText(bytes);
    case OpenFormat::Fbx:
      // Binary, or text whose header comment names the format (as Assimp's own check looks), or
      // whose first node, past comments however long, starts as FBX nodes do ("Name:").
      return file.substr(0, 18) == "Kaydara FBX Binary" ||
             (IsText(bytes) && (ContainsNoCase(bytes.substr(0, 1024), "fbx") ||
                                StartsWithFbxNode(SkipSpaceAndComments(bytes.substr(0, 8192), ';'))));
    case OpenFormat::Max3ds:
      // The main chunk's id, little-endian (0x4D4D, or 0x3DC2 for a project file).
      return bytes.size() >= 6 && ((bytes[0] == 0x4D && bytes[1] == 0x4D) ||
                                   (static_cast<unsigned char>(bytes[0]) == 0xC2 && bytes[1] == 0x3D));
    case OpenFormat::Ply:
      return bytes.substr(0, 3) == "ply" && bytes.size() > 3 && (bytes[3] == '\n' || bytes[3] == '\r');
    case OpenFormat::Stl:
      // Text that starts with "solid", or a binary header of 80 bytes and a triangle count.
      return SkipSpace(bytes.substr(0, 4096)).substr(0, 5) == "solid" || bytes.size() >= 84;
    case OpenFormat::Off: {
      // The header as the OFF reader takes it: the keyword OFF after the letters that say what
      // each vertex holds (ST, C, N, 4, n: "STCNOFF"), with the counts after it or not
      // ("OFF8 6 12"); or no header at all, the counts first, as the format allows.
      std::string_view text = SkipSpaceAndComments(bytes.substr(0, 4096), '#');
      if (!text.empty() && text[0] >= '0' && text[0] <= '9') return true;
      for (const std::string_view prefix : {"ST", "C", "N", "4", "n"}) {
        if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
      }
      return text.starts_with("OFF");
    }
  }
  return false;
}

namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = std::min(line.find_first_of(" \t"), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

bool IsPlyType(std::string_view word) {
  for (std::string_view type : {"char", "uchar", "short", "ushort", "int", "uint", "float", "double", "int8", "uint8",
                                "int16", "uint16", "int32", "uint32", "float32", "float64"}) {
    if (word == type) return true;
  }
  return false;
}

bool IsPlyLine(const std::vector<std::string_view>& w) {
  if (w.empty()) return true;
  if (w[0] == "comment" || w[0] == "obj_info") return true;
  if (w[0] == "format") {
    return w.size() == 3 && (w[1] == "ascii" || w[1] == "binary_little_endian" || w[1] == "binary_big_endian");
  }
  if (w[0] == "element") return w.size() == 3 && w[2].find_first_not_of("0123456789") == std::string_view::npos;
  if (w[0] == "property") {
    if (w.size() == 5 && w[1] == "list") return IsPlyType(w[2]) && IsPlyType(w[3]);
    return w.size() == 3 && IsPlyType(w[1]);
  }
  return true;  // other text, which the readers pass over as a comment (exporters write some)
}

}  // namespace

bool PlyHeaderIsWellFormed(std::string_view bytes) {
  if (bytes.substr(0, 3) != "ply") return false;
  std::string_view header = bytes.substr(3);
  while (!header.empty()) {
    const auto newline = std::min(header.find('\n'), header.size());
    std::string_view line = header.substr(0, newline);
    header.remove_prefix(std::min(newline + 1, header.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = Words(line);
    if (words.size() == 1 && words[0] == "end_header") return true;  // a line of its own
    const bool comment = !words.empty() && (words[0] == "comment" || words[0] == "obj_info");
    // Only comments may hold bytes other than printable ASCII (their own language's letters).
    const bool plain = std::all_of(line.begin(), line.end(), [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
    if ((!comment && !plain) || !IsPlyLine(words)) return false;
  }
  return false;
}

bool Utf16TextIsWhole(std::string_view bytes) {
  const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
  return !utf16 || bytes.size() % 2 == 0;
}

ColladaArrayCounts CheckColladaArrayCounts(std::string_view bytes) {
  for (std::size_t at = bytes.find("_array"); at != std::string_view::npos; at = bytes.find("_array", at + 6)) {
    // The start of an element whose name ends in "_array": "<float_array ...>", not "</float_array>".
    const auto open = bytes.rfind('<', at);
    if (open == std::string_view::npos || bytes.substr(open + 1, at - open - 1).find_first_of(" \t\r\n/>\"'=") !=
                                               std::string_view::npos) {
      continue;
    }
    const auto close = bytes.find('>', at);
    const std::string_view tag = bytes.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
    std::size_t equals = std::string_view::npos;
    for (std::size_t c = tag.find("count"); c != std::string_view::npos && equals == std::string_view::npos;
         c = tag.find("count", c + 5)) {
      const char before = tag[c - 1];
      const auto after = tag.find_first_not_of(" \t\r\n", c + 5);
      if ((before == ' ' || before == '\t' || before == '\r' || before == '\n') && after != std::string_view::npos &&
          tag[after] == '=') {
        equals = after;
      }
    }
    if (equals == std::string_view::npos) return ColladaArrayCounts::Missing;
    // Read as Assimp reads it: past the quote and any spaces, the digits there; none, or only
    // zeros, are a count of 0.
    const auto value = tag.find_first_not_of(" \t\r\n\"'", equals + 1);
    bool aboveZero = false;
    for (std::size_t i = value; i != std::string_view::npos && i < tag.size() && tag[i] >= '0' && tag[i] <= '9'; ++i) {
      aboveZero = aboveZero || tag[i] != '0';
    }
    if (!aboveZero) return ColladaArrayCounts::Zero;
  }
  return ColladaArrayCounts::Whole;
}

const char* FormatName(OpenFormat format) {
  switch (format) {
    case OpenFormat::Collada: return "COLLADA";
    case OpenFormat::Gltf: return "glTF";
    case OpenFormat::Obj: return "OBJ";
    case OpenFormat::Fbx: return "FBX";
    case OpenFormat::Max3ds: return "3DS";
    case OpenFormat::Ply: return "PLY";
    case OpenFormat::Stl: return "STL";
    case OpenFormat::Off: return "OFF";
  }
  return "";
}

}  // namespace substitute
