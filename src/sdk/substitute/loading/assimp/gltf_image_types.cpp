#include "sdk/substitute/loading/assimp/gltf_image_types.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "base/numbers/little_endian.h"
#include "base/memory/memory_stream.h"

namespace substitute {
namespace {

// The media type a "mimeType" or data "uri" value gives, where it has no '/'.
std::optional<std::string> TypeWithoutSlash(std::string_view key, const std::string& value) {
  std::string type;
  if (key == "mimeType") {
    type = value;
  } else if (key == "uri" && value.compare(0, 5, "data:") == 0) {
    // A data URI's media type runs from "data:" to the first ';' or ','; empty means text/plain.
    type = value.substr(5, value.find_first_of(";,", 5) - 5);
    if (type.empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (type.find('/') != std::string::npos) return std::nullopt;
  return type;
}

// A scan of JSON text as Assimp's reader takes it: lenient (any bytes in strings, which need not
// be UTF-8), building nothing but the string at hand. Only what lies under the top-level "images"
// counts.
class Scan {
 public:
  Scan(std::istream& in, std::uintmax_t limit) : in_(in), left_(limit) {}

  std::optional<std::string> Run() {
    int c;
    while ((c = Next()) != EOF) {
      switch (c) {
        case '{':
        case '[':
          ++depth_;
          if (imagesNext_) imagesDepth_ = depth_;
          imagesNext_ = false;
          key_.clear();  // the items of an array under a key are not that key's value
          break;
        case '}':
        case ']':
          if (depth_ == imagesDepth_) imagesDepth_ = 0;
          if (depth_ > 0) --depth_;
          imagesNext_ = false;
          break;
        case '"':
          ReadString();
          if (!pendingIsKey_ && imagesDepth_ != 0) {
            if (auto type = TypeWithoutSlash(key_, string_)) return type;
          }
          break;
        case ':':
          break;
        default:
          if (c != ' ' && c != '\t' && c != '\r' && c != '\n') imagesNext_ = false;
          break;
      }
    }
    return std::nullopt;
  }

 private:
  int Next() {
    const int c = Peek();
    if (c != EOF) ++at_;
    return c;
  }

  // Read in blocks: a text glTF can carry its buffers as megabytes of base64.
  int Peek() {
    if (at_ == end_) {
      if (left_ == 0) return EOF;
      in_.read(block_.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(left_, block_.size())));
      end_ = static_cast<std::size_t>(in_.gcount());
      at_ = 0;
      left_ = end_ == 0 ? 0 : left_ - end_;
      if (end_ == 0) return EOF;
    }
    return static_cast<unsigned char>(block_[at_]);
  }

  // Reads a string after its opening quote, escapes decoded as far as '/' matters; then looks
  // past white space for a ':' that makes it a key.
  void ReadString() {
    string_.clear();
    int c;
    while ((c = Next()) != EOF && c != '"') {
      if (c == '\\') {
        c = Next();
        if (c == 'u') {
          std::string hex;
          for (int k = 0; k < 4; ++k) hex += static_cast<char>(Next());
          c = (hex == "002f" || hex == "002F") ? '/' : '?';
        }
        if (c == EOF) break;
      }
      string_ += static_cast<char>(c);
    }
    while ((c = Peek()) == ' ' || c == '\t' || c == '\r' || c == '\n') Next();
    pendingIsKey_ = Peek() == ':';
    if (pendingIsKey_) {
      key_ = string_;
      imagesNext_ = depth_ == 1 && key_ == "images";
    } else {
      imagesNext_ = false;
    }
  }

  std::istream& in_;
  std::uintmax_t left_;  // bytes still to read from `in_`
  std::array<char, 1 << 16> block_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::size_t depth_ = 0;
  std::size_t imagesDepth_ = 0;  // the depth of the "images" container while inside it; 0 outside
  bool imagesNext_ = false;      // "images" was the last key: its container opens next
  bool pendingIsKey_ = false;
  std::string key_;
  std::string string_;
};


}  // namespace

std::string_view GltfJsonText(std::string_view bytes) {
  if (bytes.size() >= 20 && bytes.substr(0, 4) == "glTF") {
    return bytes.substr(20, talvorin::le::GetU32(reinterpret_cast<const unsigned char*>(bytes.data()) + 12));
  }
  return bytes;
}

std::optional<std::string> GltfImageTypeWithoutSlash(std::string_view bytes) {
  const bool binary = bytes.size() >= 20 && bytes.substr(0, 4) == "glTF";
  const auto first = bytes.substr(0, 20).find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (!binary && (first == std::string_view::npos || bytes[first] != '{')) return std::nullopt;
  talvorin::MemoryInput in(GltfJsonText(bytes));
  return Scan(in, UINTMAX_MAX).Run();
}

}  // namespace substitute
