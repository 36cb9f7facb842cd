#include "sdk/substitute/loading/assimp/gltf_document_facts.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "base/limits.h"
#include "sdk/substitute/loading/assimp/gltf_image_types.h"

namespace substitute {
namespace {

enum Kind : unsigned { kUInt = 1, kNumber = 2, kString = 4, kArray = 8, kObject = 16, kOther = 32 };

// The members that Assimp 5.2's glTF reader looks up by a type, with that type, wherever it meets
// them; "scale" is a node's array or a normal texture's number.
struct TypedMember {
  std::string_view name;
  unsigned kinds;
};
constexpr TypedMember kTypedMembers[] = {
    {"animations", kArray}, {"asset", kObject}, {"attributes", kObject}, {"buffer", kUInt},
    {"bufferView", kUInt}, {"camera", kUInt}, {"channels", kArray}, {"children", kArray},
    {"count", kUInt}, {"extensionsRequired", kArray}, {"extensionsUsed", kArray}, {"index", kUInt},
    {"indices", kUInt | kObject}, {"input", kUInt}, {"interpolation", kString}, {"inverseBindMatrices", kUInt},
    {"joints", kArray}, {"light", kUInt}, {"material", kUInt}, {"matrix", kArray}, {"mesh", kUInt},
    {"mimeType", kString}, {"name", kString}, {"node", kUInt}, {"nodes", kArray},
    {"orthographic", kObject}, {"output", kUInt}, {"path", kString}, {"perspective", kObject},
    {"pbrMetallicRoughness", kObject}, {"primitives", kArray}, {"sampler", kUInt},
    {"samplers", kArray}, {"scale", kArray | kNumber}, {"scene", kUInt}, {"scenes", kArray}, {"skin", kUInt},
    {"skins", kArray}, {"source", kUInt}, {"sparse", kObject}, {"strength", kNumber}, {"targetNames", kArray},
    {"targets", kArray}, {"texCoord", kUInt}, {"uri", kString}, {"values", kObject}, {"version", kString},
    {"weights", kArray},
};

// One pass over the JSON text with rapidjson, the parser Assimp's glTF reader itself uses (with
// its default flags), building nothing: each value is judged as it comes, by the member it is the
// value of. What lies inside "extras" and "extensions" is the user's or an extension's, looked up
// by no type (the two must be objects). Numbers are typed as rapidjson types them for Assimp: an
// unsigned integer of 32 bits is a "uint", anything else a number only.
class FactsPass final : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FactsPass> {
 public:
  GltfDocumentFacts facts{true, true, false, 0, false};

  bool Null() { return Value(kOther); }
  bool Bool(bool) { return Value(kOther); }
  bool Int(int) { return Value(kNumber); }
  bool Int64(std::int64_t) { return Value(kNumber); }
  bool Uint64(std::uint64_t) { return Value(kNumber); }
  bool Double(double) { return Value(kNumber); }
  bool Uint(unsigned v) {
    if (pending_ == "mode" && InPrimitive()) frames_.back().modeIs2 = v == 2;
    return Value(kUInt | kNumber);
  }
  bool String(const char*, rapidjson::SizeType, bool) { return Value(kString); }
  bool StartObject() { return Open(false); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(true); }
  bool EndArray(rapidjson::SizeType) { return Close(); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    pending_.assign(text, length);
    if (pending_ == "mode" && InPrimitive()) frames_.back().modeIs2 = false;
    // A member given twice is taken from its first place by Assimp's reader and from its last by
    // cgltf: such a file is not read alike. (Past a few hundred members, an object is not looked
    // through for twins, and the file goes to Assimp.)
    Frame& in = frames_.back();
    if (in.keys < kMostKeys) {
      if (std::find(keys_.end() - static_cast<std::ptrdiff_t>(in.keys), keys_.end(), pending_) != keys_.end()) {
        facts.strictJson = false;
      }
      keys_.push_back(pending_);
      ++in.keys;
    } else {
      facts.strictJson = false;
    }
    return true;
  }

 private:
  struct Frame {
    bool array;
    bool free;        // within "extras" or "extensions": not judged
    std::size_t freeDepth = 0;  // its level within them, from 1; 0 outside
    std::string key;  // the member it is the value of; an array's items share it
    std::size_t keys = 0;  // its members' names so far, the last ones of keys_
    bool modeIs2 = false;  // a primitive whose last "mode" is 2
  };

  static constexpr std::size_t kMostKeys = 256;

  // The member the next value belongs to: the pending key in an object, the array's in an array.
  const std::string& Member() const { return frames_.back().array ? frames_.back().key : pending_; }

  bool Value(unsigned kind) {
    if (frames_.empty()) {
      facts.strictJson = facts.wellTyped = false;  // the document is not an object
      return true;
    }
    const Frame& in = frames_.back();
    if (in.free || in.array) return true;  // array items are judged by nothing here
    if (pending_ == "extras" || pending_ == "extensions") {
      if (kind != kObject) facts.wellTyped = false;
      return true;
    }
    const auto typed = std::find_if(std::begin(kTypedMembers), std::end(kTypedMembers),
                                    [&](const TypedMember& m) { return m.name == pending_; });
    if (typed != std::end(kTypedMembers) && (typed->kinds & kind) == 0) facts.wellTyped = false;
    return true;
  }

  bool Open(bool array) {
    if (frames_.empty()) {
      if (array) facts.strictJson = facts.wellTyped = false;
      frames_.push_back(Frame{array, false, 0, std::string()});
      return true;
    }
    (void)Value(array ? kArray : kObject);
    const Frame& in = frames_.back();
    const bool free = in.free || (!in.array && (pending_ == "extras" || pending_ == "extensions"));
    const std::size_t freeDepth = free ? in.freeDepth + 1 : 0;
    facts.extrasDepth = std::max(facts.extrasDepth, freeDepth);
    frames_.push_back(Frame{array, free, freeDepth, Member()});
    return true;
  }

  bool Close() {
    // A line loop as a checker that keeps the last of two members reads it.
    if (InPrimitive() && frames_.back().modeIs2) facts.lineLoops = true;
    keys_.resize(keys_.size() - frames_.back().keys);
    frames_.pop_back();
    return true;
  }

  // Inside a primitive: root -> "meshes" array -> a mesh -> "primitives" array -> a primitive.
  bool InPrimitive() const {
    return frames_.size() == 5 && !frames_[4].array && frames_[3].array && frames_[3].key == "primitives" &&
           !frames_[2].array && frames_[1].array && frames_[1].key == "meshes";
  }

  std::vector<Frame> frames_;
  std::vector<std::string> keys_;  // the names of the members of every open object, in order
  std::string pending_;
};

// Whether JSON text nests its arrays and objects deeper than `limit` (strings skipped).
bool NestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

GltfDocumentFacts ReadGltfDocumentFacts(std::string_view bytes) {
  const std::string_view text = GltfJsonText(bytes);
  // RapidJSON's parser recurses once per level; glTF documents nest a dozen levels or so.
  if (NestsDeeperThan(text, talvorin::limits::kMaxGltfJsonDepth)) {
    GltfDocumentFacts facts;
    facts.tooDeep = true;
    return facts;
  }
  // In place, on a copy of the text ended by a zero byte, as Assimp's reader parses it: strings are
  // then decoded where they stand, and the parser's own stack is never used (its first push, onto
  // no memory yet, is undefined behaviour in RapidJSON 1.1).
  std::string copy(text);
  rapidjson::InsituStringStream in(copy.data());
  FactsPass pass;
  rapidjson::Reader reader;
  if (reader.Parse<rapidjson::kParseInsituFlag>(in, pass).IsError()) return GltfDocumentFacts{};
  // RapidJSON ends the text at a zero byte, which cgltf reads on from.
  if (text.find('\0') != std::string_view::npos) pass.facts.strictJson = false;
  return pass.facts;
}

}  // namespace substitute
