// The walk of a SketchUp 6 to 2020 object stream (object_stream.h): its objects and numbering
// (object_stream.cpp) and the layouts of the records it reads (stream_records.cpp).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/numbers/little_endian.h"
#include "base/text/text.h"
#include "sdk/substitute/loading/skp/stream/object_stream.h"

namespace substitute::skp_stream {

// What an object of a class is to the walk. Classes the reader does not know refuse the file: their
// bytes cannot be passed over without knowing their layout.
enum class Kind : std::uint8_t {
  Class,
  Outside,  // an object of the part before the model, which the walk passes over
  AttributeContainer,
  AttributeNamed,
  Layer,
  Material,
  Dib,
  Vertex,
  Edge,
  Curve,
  ArcCurve,
  EdgeUse,
  Loop,
  Face,
  FaceTextureCoords,
  Definition,
  Instance,
  Group,
  Image,
  Thumbnail,
  Camera,
  Relationship,
  ConstructionPoint,
  ConstructionLine,
  SectionPlane,
  Font,
  Dimension,
  Text,
  LineStyle,
  RadialDimension,
};

// The stream's tags: a 16-bit word before each object.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kBigTag = 0x7FFF;    // a 32-bit tag follows (numbers past 0x7FFE)
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTagBit = 0x8000;
constexpr std::uint32_t kBigClassTagBit = 0x80000000u;

// Text records, as in the header: FF FE FF, then the length in UTF-16 units.
constexpr unsigned char kTextMarker[3] = {0xFF, 0xFE, 0xFF};

// Walks deeper than this (definitions inside instances inside definitions...) are refused: no
// model nests so deep, and the walk recurses.
constexpr int kDeepest = 200;

// Counts past these are damage, not models (and would cost the walk more than the bytes).
constexpr std::uint32_t kMostItems = 5'000'000;
constexpr std::uint32_t kMostLayers = 100'000;
constexpr std::size_t kMostVersions = 1'000;  // classes in the version map (some 70 in SketchUp 2020)
constexpr std::uint32_t kMostLoops = 10'000;
// The zero bytes that SketchUp 2020 puts before some counts.
constexpr std::size_t kLongestFiller = 64;

// An object as a reference gives it.
struct Ref {
  Kind kind = Kind::Outside;
  std::uint32_t index = 0;   // in the model's list of its kind
  std::uint32_t number = 0;  // its number in the stream; 0: null
};

struct Slot {
  Kind kind = Kind::Outside;
  std::uint32_t index = 0;  // for a class: in classes_; else in the model's list of its kind
};

struct ClassInfo {
  Kind kind = Kind::Outside;
  std::uint16_t schema = 0;  // its layout's version; kUnknownSchema for a class of the part before the model
};

// A class named before the model is taken to have the layout of the newest version.
constexpr std::uint16_t kUnknownSchema = 0xFFFF;

// The schema of each class, by name, as the stream's version map (its first object) gives them.
using VersionMap = std::unordered_map<std::string, std::uint16_t>;

// The version map at the start of the stream; empty where there is none or it cannot be read.
VersionMap ReadVersionMap(Bytes bytes);

class Walk {
 public:
  Walk(Bytes bytes, int major, StreamModel& model, std::uint32_t base, const VersionMap& versions)
      : bytes_(bytes), major_(major), model_(model), base_(base), next_(base), versions_(versions) {}

  std::string why;

  // The model, from the start of the materials.
  bool ReadModel(std::size_t start, std::uint32_t materialCount);

  // The version map's entries, from `start` (after its class's name).
  VersionMap ReadVersions(std::size_t start);

  // The numbering probes: where the objects before the model end.
  std::optional<std::uint32_t> ProbeFromMaterials(std::size_t start);
  std::vector<std::uint32_t> ProbeFromLayers(std::size_t start, std::uint32_t materialCount);

 private:
  // --- bytes ---
  bool Ok() const { return why.empty(); }
  bool Fail(const std::string& what) {
    if (why.empty()) why = what + " at byte " + std::to_string(at_);
    return false;
  }
  bool Has(std::size_t n) const { return Ok() && bytes_.size() - at_ >= n; }
  bool Need(std::size_t n) { return Has(n) || Fail("the model ends inside a record"); }
  std::uint8_t U8() {
    if (!Need(1)) return 0;
    return bytes_[at_++];
  }
  std::uint16_t U16() {
    if (!Need(2)) return 0;
    const std::uint16_t value = U16At(at_);
    at_ += 2;
    return value;
  }
  // At a place known to hold the bytes.
  std::uint16_t U16At(std::size_t at) const { return talvorin::le::GetU16(bytes_.data() + at); }
  std::uint32_t U32At(std::size_t at) const { return talvorin::le::GetU32(bytes_.data() + at); }
  std::uint32_t U32() {
    if (!Need(4)) return 0;
    const std::uint32_t value = U32At(at_);
    at_ += 4;
    return value;
  }
  double F64() {
    if (!Need(8)) return 0.0;
    const double value = talvorin::le::GetF64(bytes_.data() + at_);
    at_ += 8;
    return value;
  }
  void Skip(std::size_t n) {
    if (Need(n)) at_ += n;
  }
  std::uint16_t PeekU16() const { return Has(2) ? U16At(at_) : 0; }
  bool TextMarkerAt(std::size_t at) const {
    return at <= bytes_.size() && bytes_.size() - at >= 3 && std::memcmp(bytes_.data() + at, kTextMarker, 3) == 0;
  }
  // A text record, as UTF-8.
  std::string Text() {
    if (!Need(4)) return {};
    if (!TextMarkerAt(at_)) {
      Fail("a text was expected");
      return {};
    }
    at_ += 3;
    std::size_t units = U8();
    if (units == 0xFF) {
      units = U16();
      if (units == 0xFFFF) units = U32();
    }
    if (!Ok() || (bytes_.size() - at_) / 2 < units) {
      Fail("a text runs past the end");
      return {};
    }
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) {
      text[i] = static_cast<char16_t>(U16At(at_ + 2 * i));
    }
    at_ += 2 * units;
    return talvorin::Utf8FromUtf16(text);
  }
  // A count of items of at least `itemSize` bytes each: no more than the bytes left could hold.
  bool CountFits(std::uint64_t count, std::size_t itemSize) {
    return Ok() && count * itemSize <= bytes_.size() - at_;
  }

  // --- objects ---
  Ref ReadObject(std::optional<Kind> expect = std::nullopt);
  Ref NewObject(std::uint32_t classNumber, std::optional<Kind> expect);
  Ref ObjectOfClass(ClassInfo info);
  Ref Back(std::uint32_t number);
  // A reference that may point at an object not read yet: annotations name what they are attached
  // to, which can come later in the same list.
  std::uint32_t ForwardRef();
  bool Expect(const Ref& ref, Kind kind, const char* what) {
    if (!Ok()) return false;
    if (ref.number == 0 || ref.kind != kind) return Fail(std::string("a ") + what + " was expected");
    return true;
  }
  bool ExpectOrNull(const Ref& ref, Kind kind, const char* what) {
    return ref.number == 0 || Expect(ref, kind, what);
  }

  // --- records ---
  // The entity's attributes (null, or of the part before the model, where it has none here).
  Ref Preamble();
  struct DrawingBase {
    std::uint32_t material = 0;
    bool hidden = false;
    bool smooth = false;
  };
  DrawingBase ReadDrawingBase();
  void ReadValue(std::uint8_t type, int depth);
  void ReadOpacity(SUColor& color);
  // The image's object number; 0 where the block cannot be read.
  std::uint32_t ReadTextureBlock(StreamMaterial& material);
  // By value: reading may add classes, which moves the list.
  bool ReadBody(ClassInfo info, std::uint32_t index, std::uint32_t number);
  void ReadAttributeContainer(std::uint32_t index);
  void ReadAttributeNamed(std::uint16_t schema);
  void ReadLayer(std::uint16_t schema);
  void ReadMaterial(std::uint32_t index, std::uint32_t number);
  void ReadVertex(std::uint32_t index);
  void ReadEdge(std::uint32_t index);
  void ReadEdgeUse(std::uint32_t index);
  void ReadLoop(std::uint32_t index, std::uint32_t number);
  void ReadFace(std::uint32_t index);
  void ReadFaceTextureCoords(std::uint32_t index);
  void ReadDefinition(std::uint32_t index);
  void ReadInstance(std::uint32_t index, ClassInfo info);
  void ReadImage();
  void ReadThumbnail();
  void ReadConstructionLine();
  void ReadSectionPlane();
  void ReadFont();
  bool ReadDimensionStart();
  void ReadDimension();
  void ReadRadialDimension();
  void AttachedEntity();
  bool AttributesCanStartAt(std::size_t at) const;
  void ReadAttachment();
  void ReadText();
  bool ReadEntityList(std::uint32_t count, StreamEntities& into);
  std::optional<std::uint32_t> CountAfterFiller(std::size_t countAt);
  bool PlausibleTag(std::size_t at) const;
  // The class read under `number`; null where that number is no class read.
  const ClassInfo* ClassNumbered(std::uint32_t number) const {
    if (number < base_ || number >= next_ || slots_[number - base_].kind != Kind::Class) return nullptr;
    return &classes_[slots_[number - base_].index];
  }
  // Whether the tag at `at` starts an object of a class already read, of `kind`: in a short tag, or
  // in a long one (every tag is long once the stream is past 0x7FFE objects).
  bool ClassTagAt(std::size_t at, Kind kind) const {
    if (at > bytes_.size() || bytes_.size() - at < 2) return false;
    const std::uint16_t tag = U16At(at);
    std::uint32_t number = 0;
    if (tag == kBigTag) {
      if (bytes_.size() - at < 6 || (U32At(at + 2) & kBigClassTagBit) == 0) return false;
      number = U32At(at + 2) & ~kBigClassTagBit;
    } else if ((tag & kClassTagBit) != 0 && tag != kNewClassTag) {
      number = tag & ~kClassTagBit;
    } else {
      return false;
    }
    const ClassInfo* found = ClassNumbered(number);
    return found != nullptr && found->kind == kind;
  }
  // The schema of a class named before the model, which the walk knows only by what it holds.
  std::uint16_t SchemaOf(Kind kind) const;
  std::uint32_t AllocateIndex(Kind kind);
  bool ReadLayerList();

  Bytes bytes_;
  int major_;
  StreamModel& model_;
  std::uint32_t base_;  // the number of the first object the walk reads
  std::uint32_t next_;  // the number the next class or object gets
  const VersionMap& versions_;
  std::size_t at_ = 0;
  std::vector<Slot> slots_;  // by number - base_
  std::vector<ClassInfo> classes_;
  std::unordered_map<std::uint32_t, std::uint32_t> outsideClasses_;  // number: index in classes_
  std::uint32_t currentLoop_ = 0;
  int depth_ = 0;
  std::vector<bool> faceListed_;
  std::vector<bool> instanceListed_;
  std::unordered_map<std::uint32_t, Bytes> dibs_;  // images by their numbers
  struct StreamPositions {
    std::optional<TexturePosition> front;
    std::optional<TexturePosition> back;
  };
  std::unordered_map<std::uint32_t, StreamPositions> positions_;   // by the texture coordinates' index
  std::unordered_map<std::uint32_t, std::uint32_t> positionsOf_;   // by the attributes' index: theirs
  struct TexturePending {
    std::uint32_t material;
    std::uint32_t dib;
  };
  std::vector<TexturePending> textures_;
  std::uint32_t counts_[32] = {};  // objects of each kind that have no list of their own
};

inline bool HasPersistentIds(int major) { return major >= 17; }

}  // namespace substitute::skp_stream
