#include "sdk/substitute/loading/skp/stream/object_stream.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "sdk/substitute/loading/skp/stream/stream_walk.h"

namespace substitute {
namespace skp_stream {
namespace {

struct KnownClass {
  std::string_view name;
  Kind kind;
};

constexpr KnownClass kKnownClasses[] = {
    {"CAttributeContainer", Kind::AttributeContainer},
    {"CAttributeNamed", Kind::AttributeNamed},
    {"CLayer", Kind::Layer},
    {"CMaterial", Kind::Material},
    {"CDib", Kind::Dib},
    {"CVertex", Kind::Vertex},
    {"CEdge", Kind::Edge},
    {"CCurve", Kind::Curve},
    {"CArcCurve", Kind::ArcCurve},
    {"CEdgeUse", Kind::EdgeUse},
    {"CLoop", Kind::Loop},
    {"CFace", Kind::Face},
    {"CFaceTextureCoords", Kind::FaceTextureCoords},
    {"CComponentDefinition", Kind::Definition},
    {"CComponentInstance", Kind::Instance},
    {"CGroup", Kind::Group},
    {"CImage", Kind::Image},
    {"CThumbnail", Kind::Thumbnail},
    {"CCamera", Kind::Camera},
    {"CRelationship", Kind::Relationship},
    {"CConstructionPoint", Kind::ConstructionPoint},
    {"CConstructionLine", Kind::ConstructionLine},
    {"CSectionPlane", Kind::SectionPlane},
    {"CSkFont", Kind::Font},
    {"CDimensionLinear", Kind::Dimension},
    {"CText", Kind::Text},
    {"CCustomLineStyle", Kind::LineStyle},
    {"CDimensionRadial", Kind::RadialDimension},
};

}  // namespace

// A new item at the end of `list`: its index.
template <typename T>
std::uint32_t Append(std::vector<T>& list) {
  list.emplace_back();
  return static_cast<std::uint32_t>(list.size() - 1);
}

std::uint32_t Walk::AllocateIndex(Kind kind) {
  switch (kind) {
    case Kind::Material: return Append(model_.materials);
    case Kind::Vertex: return Append(model_.vertices);
    case Kind::Edge: return Append(model_.edges);
    case Kind::EdgeUse: return Append(model_.edgeUses);
    case Kind::Loop: return Append(model_.loops);
    case Kind::Face:
      faceListed_.push_back(false);
      return Append(model_.faces);
    case Kind::Definition: return Append(model_.definitions);
    case Kind::Instance:
    case Kind::Group:
      instanceListed_.push_back(false);
      return Append(model_.instances);
    default: return counts_[static_cast<std::size_t>(kind)]++;
  }
}

Ref Walk::ReadObject(std::optional<Kind> expect) {
  const std::uint16_t tag = U16();
  if (!Ok() || tag == kNullTag) return {};
  if (tag == kBigTag) {
    const std::uint32_t big = U32();
    if ((big & kBigClassTagBit) != 0) return NewObject(big & ~kBigClassTagBit, expect);
    return Back(big);
  }
  if (tag == kNewClassTag) {
    const std::uint16_t schema = U16();
    const std::uint16_t length = U16();
    if (!Ok()) return {};
    if (length == 0 || length > 40 || !Has(length)) {
      Fail("a class name cannot be read");
      return {};
    }
    const std::string_view name(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    const auto known = std::find_if(std::begin(kKnownClasses), std::end(kKnownClasses),
                                    [&](const KnownClass& c) { return c.name == name; });
    if (known == std::end(kKnownClasses)) {
      const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
      Fail("it holds objects of a kind the reader does not know" + (plain ? " (" + std::string(name) + ")" : std::string()));
      return {};
    }
    // The layout is the version map's where it names the class: the schema of the class's record
    // stays the same across versions whose layouts differ (CLayer's is 3 in 2017 and in 2019).
    const auto listed = versions_.find(std::string(name));
    classes_.push_back(ClassInfo{known->kind, listed != versions_.end() ? listed->second : schema});
    slots_.push_back(Slot{Kind::Class, static_cast<std::uint32_t>(classes_.size() - 1)});
    ++next_;
    return ObjectOfClass(classes_.back());
  }
  if ((tag & kClassTagBit) != 0) return NewObject(tag & ~kClassTagBit, expect);
  return Back(tag);
}

Ref Walk::NewObject(std::uint32_t classNumber, std::optional<Kind> expect) {
  if (classNumber >= base_ && classNumber < next_) {
    const Slot& slot = slots_[classNumber - base_];
    if (slot.kind != Kind::Class) {
      Fail("an object is given as a class");
      return {};
    }
    return ObjectOfClass(classes_[slot.index]);
  }
  if (classNumber < base_) {
    // A class named in the part before the model: what the context expects is what it is.
    if (const auto known = outsideClasses_.find(classNumber); known != outsideClasses_.end()) {
      return ObjectOfClass(classes_[known->second]);
    }
    if (expect) {
      classes_.push_back(ClassInfo{*expect, SchemaOf(*expect)});
      outsideClasses_.emplace(classNumber, static_cast<std::uint32_t>(classes_.size() - 1));
      return ObjectOfClass(classes_.back());
    }
  }
  Fail("an object's class is not there");
  return {};
}

std::uint16_t Walk::SchemaOf(Kind kind) const {
  for (const KnownClass& known : kKnownClasses) {
    if (known.kind != kind) continue;
    if (const auto found = versions_.find(std::string(known.name)); found != versions_.end()) return found->second;
  }
  return kUnknownSchema;
}

VersionMap ReadVersionMap(Bytes bytes) {
  // FF FF, schema 0, the name's length and "CVersionMap", then (text, 32-bit schema) pairs up to
  // the text "End-Of-Version-Map". Within the first bytes of the stream, after the header.
  static constexpr char kName[] = "CVersionMap";
  const std::size_t window = std::min<std::size_t>(bytes.size(), 4096);
  const auto begin = bytes.begin();
  const auto at = std::search(begin, begin + static_cast<std::ptrdiff_t>(window), kName, kName + sizeof kName - 1,
                              [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
  VersionMap versions;
  if (at == begin + static_cast<std::ptrdiff_t>(window)) return versions;
  StreamModel unused;
  const VersionMap none;
  Walk reader(bytes, 0, unused, 0, none);
  return reader.ReadVersions(static_cast<std::size_t>(at - begin) + sizeof kName - 1);
}

VersionMap Walk::ReadVersions(std::size_t start) {
  at_ = start;
  VersionMap versions;
  for (std::size_t entries = 0; Ok() && entries < kMostVersions; ++entries) {
    std::string name = Text();
    const std::uint32_t schema = U32();
    if (!Ok()) break;
    if (name == "End-Of-Version-Map") return versions;
    if (schema <= 0xFFFF) versions.emplace(std::move(name), static_cast<std::uint16_t>(schema));
  }
  return {};  // a map that does not end as it should tells nothing
}

Ref Walk::ObjectOfClass(ClassInfo info) {
  if (depth_ >= kDeepest) {
    Fail("its objects are nested too deep");
    return {};
  }
  const Kind kind = info.kind;
  const std::uint32_t number = next_++;
  const std::uint32_t index = AllocateIndex(kind);
  slots_.push_back(Slot{kind, index});
  ++depth_;
  ReadBody(info, index, number);
  --depth_;
  return Ref{kind, index, number};
}

Ref Walk::Back(std::uint32_t number) {
  if (number < base_) return Ref{Kind::Outside, 0, number};
  if (number >= next_) {
    Fail("an object refers to one that is not there");
    return {};
  }
  const Slot& slot = slots_[number - base_];
  if (slot.kind == Kind::Class) {
    Fail("a class is given as an object");
    return {};
  }
  return Ref{slot.kind, slot.index, number};
}

std::uint32_t Walk::ForwardRef() {
  const std::uint16_t tag = U16();
  if (tag == kBigTag) {
    const std::uint32_t big = U32();
    if ((big & kBigClassTagBit) != 0) Fail("a reference is a new object");
    return big;
  }
  if (tag == kNewClassTag || (tag & kClassTagBit) != 0) Fail("a reference is a new object");
  return tag;
}

// A 32-bit count that SketchUp 2020 sometimes writes after an empty text and zero bytes that 2017
// does not have. Taken only where the count read is implausible and these bytes are there; the
// count is the first nonzero word after the zeros that is followed by a tag that can start an
// object (a count that is a multiple of 256 has zero low bytes, so a few places before are tried).
std::optional<std::uint32_t> Walk::CountAfterFiller(std::size_t countAt) {
  std::size_t marker = bytes_.size();
  for (std::size_t at = countAt; at < countAt + 12 && at + 4 <= bytes_.size(); ++at) {
    if (TextMarkerAt(at)) {
      marker = at;
      break;
    }
  }
  if (marker + 4 > bytes_.size() || bytes_[marker + 3] != 0) return std::nullopt;
  std::size_t at = marker + 4;
  // The padding is a few bytes; a long run of zeros is not it.
  while (at < bytes_.size() && bytes_[at] == 0 && at < marker + 4 + kLongestFiller) ++at;
  for (std::size_t back = 0; back < 4; ++back) {
    if (at < marker + 4 + back) break;
    const std::size_t candidate = at - back;
    if (candidate + 4 > bytes_.size()) continue;
    const std::uint32_t count = U32At(candidate);
    if (count == 0 || count > kMostItems || !PlausibleTag(candidate + 4)) continue;
    at_ = candidate + 4;
    return count;
  }
  return std::nullopt;
}

// A word that can start an object: null, a long tag, a new class, a known class or an object
// already read.
bool Walk::PlausibleTag(std::size_t at) const {
  if (at + 2 > bytes_.size()) return false;
  const std::uint16_t tag = U16At(at);
  if (tag == kNullTag || tag == kBigTag || tag == kNewClassTag) return true;
  if ((tag & kClassTagBit) != 0) return ClassNumbered(tag & ~kClassTagBit) != nullptr;
  return tag < next_;
}

bool Walk::ReadEntityList(std::uint32_t count, StreamEntities& into) {
  if (!CountFits(count, 2)) return Fail("a list of entities cannot be counted");
  for (std::uint32_t i = 0; i < count && Ok(); ++i) {
    const Ref item = ReadObject();
    if (!Ok()) return false;
    // An item may refer back to an entity read inside another (an edge first written in a face's
    // loop): each face and instance is listed once, where it first appears.
    if (item.kind == Kind::Face && !faceListed_[item.index]) {
      faceListed_[item.index] = true;
      into.faces.push_back(item.index);
    } else if ((item.kind == Kind::Instance || item.kind == Kind::Group) && !instanceListed_[item.index]) {
      instanceListed_[item.index] = true;
      into.instances.push_back(item.index);
    }
  }
  return Ok();
}

// The layers after the materials: a word, from SketchUp 2017 a byte, then their count. SketchUp
// 2020 puts null words between them.
bool Walk::ReadLayerList() {
  U32();
  if (major_ >= 17) U8();
  const std::uint32_t count = U32();
  if (Ok() && (count > kMostLayers || !CountFits(count, 2))) return Fail("the layers cannot be counted");
  std::uint32_t got = 0;
  while (Ok() && got < count) {
    const std::uint16_t tag = PeekU16();
    if (tag == kNullTag) {
      U16();
      continue;
    }
    // A layer new here, or one written in the part before the model (referred to by its number).
    const Ref layer = ReadObject(Kind::Layer);
    if (!Ok()) return false;
    if (layer.kind != Kind::Outside && !Expect(layer, Kind::Layer, "layer")) return false;
    ++got;
  }
  // The null word after the last layer, and layers past the count where it counts the nulls.
  while (Ok()) {
    const std::uint16_t tag = PeekU16();
    if (tag == kNullTag) {
      U16();
    } else if (ClassTagAt(at_, Kind::Layer)) {
      if (!Expect(ReadObject(Kind::Layer), Kind::Layer, "layer")) return false;
    } else {
      break;
    }
  }
  return Ok();
}

std::optional<std::uint32_t> Walk::ProbeFromMaterials(std::size_t start) {
  at_ = start;
  const Ref first = ReadObject(Kind::Material);
  if (!Expect(first, Kind::Material, "material")) return std::nullopt;
  const std::uint16_t tag = PeekU16();
  if (tag == kNewClassTag || (tag & kClassTagBit) == 0 || tag == kBigTag) return std::nullopt;
  return tag & ~kClassTagBit;
}

std::vector<std::uint32_t> Walk::ProbeFromLayers(std::size_t start, std::uint32_t materialCount) {
  at_ = start;
  for (std::uint32_t i = 0; i < materialCount && Ok(); ++i) {
    if (!Expect(ReadObject(Kind::Material), Kind::Material, "material")) return {};
  }
  const std::uint32_t firstLayer = next_;
  if (!ReadLayerList()) return {};
  // The layer that was active, referred to by its number from before the walk's.
  const Ref active = ReadObject();
  if (!Ok() || active.number == 0 || active.kind != Kind::Outside) return {};
  std::vector<std::uint32_t> bases;
  for (std::uint32_t number = firstLayer; number < next_ && bases.size() < 16; ++number) {
    if (slots_[number - base_].kind != Kind::Layer) continue;
    const std::uint64_t candidate = static_cast<std::uint64_t>(active.number) + base_ - number;
    if (candidate > 0 && candidate < base_) bases.push_back(static_cast<std::uint32_t>(candidate));
  }
  return bases;
}

bool Walk::ReadModel(std::size_t start, std::uint32_t materialCount) {
  at_ = start;
  for (std::uint32_t i = 0; i < materialCount && Ok(); ++i) {
    if (!Expect(ReadObject(Kind::Material), Kind::Material, "material")) return false;
  }
  if (!ReadLayerList()) return false;
  // The active layer: one of the list, or of the part before the model.
  const Ref active = ReadObject();
  if (Ok() && active.kind != Kind::Outside && !Expect(active, Kind::Layer, "layer")) return false;
  std::uint32_t definitions = U32();
  if (Ok() && definitions > kMostItems) {
    if (const std::optional<std::uint32_t> after = CountAfterFiller(at_ - 4)) definitions = *after;
  }
  if (Ok() && !CountFits(definitions, 2)) return Fail("the component definitions cannot be counted");
  for (std::uint32_t i = 0; i < definitions && Ok(); ++i) {
    if (!Expect(ReadObject(Kind::Definition), Kind::Definition, "component definition")) return false;
  }
  // More definitions may follow the counted ones.
  while (Ok()) {
    const std::size_t at = at_;
    const std::uint16_t tag = PeekU16();
    bool definition = false;
    if (tag == kNewClassTag) {
      static constexpr char kName[] = "CComponentDefinition";
      definition = Has(6 + sizeof kName - 1) && std::memcmp(bytes_.data() + at + 6, kName, sizeof kName - 1) == 0;
    } else {
      definition = ClassTagAt(at, Kind::Definition);
    }
    if (!definition) break;
    ReadObject(Kind::Definition);
  }
  std::uint32_t count = U32();
  if (Ok() && count > kMostItems) {
    if (const std::optional<std::uint32_t> after = CountAfterFiller(at_ - 4)) count = *after;
  }
  if (!ReadEntityList(count, model_.root)) return false;
  // Textures name their images by number; an image is read before the material that names it.
  for (const TexturePending& texture : textures_) {
    const auto dib = dibs_.find(texture.dib);
    if (dib == dibs_.end()) return Fail("a texture's image is not there");
    model_.materials[texture.material].image = dib->second;
  }
  return Ok();
}

}  // namespace skp_stream

namespace {

using skp_stream::kMostItems;
using skp_stream::VersionMap;
using skp_stream::Walk;

// The first place of `needle` in the bytes from `from`, or the end.
std::size_t Find(Bytes bytes, std::string_view needle, std::size_t from) {
  const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                              needle.begin(), needle.end(),
                              [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
  return static_cast<std::size_t>(at - bytes.begin());
}

// Where the class `name` is first named: FF FF, its schema, its name's length and the name.
std::optional<std::size_t> ClassNamed(Bytes bytes, std::string_view name) {
  std::string pattern(2, '\0');
  pattern[0] = static_cast<char>(name.size());
  pattern += name;
  for (std::size_t at = Find(bytes, pattern, 4); at < bytes.size(); at = Find(bytes, pattern, at + 1)) {
    if (bytes[at - 4] == 0xFF && bytes[at - 3] == 0xFF) return at - 4;
  }
  return std::nullopt;
}

}  // namespace

bool ReadObjectStream(Bytes file, int major, StreamModel& model, std::string& why) {
  // The model starts with the count of materials and the first of them; a model without any starts
  // at the layers (a word, from SketchUp 2017 a byte, their count), before the first layer's class.
  std::size_t start = 0;
  std::uint32_t materialCount = 0;
  if (const std::optional<std::size_t> material = ClassNamed(file, "CMaterial"); material && *material >= 4) {
    start = *material;
    materialCount = talvorin::le::GetU32(file.data() + start - 4);
    if (materialCount == 0 || materialCount > kMostItems) {
      why = "its materials cannot be counted";
      return false;
    }
  } else if (const std::optional<std::size_t> layer = ClassNamed(file, "CLayer")) {
    const std::size_t marker = major >= 17 ? 9 : 8;
    if (*layer < marker) {
      why = "its layers cannot be found";
      return false;
    }
    start = *layer - marker;
  } else {
    why = "it has no layers";
    return false;
  }
  const VersionMap versions = skp_stream::ReadVersionMap(file);
  // The numbers of the objects before the model: found by walking the start with numbers far from
  // any real one, so that every reference to those objects stands out.
  constexpr std::uint32_t kProbeBase = 1u << 30;
  std::vector<std::uint32_t> bases;
  {
    StreamModel scratch;
    Walk probe(file, major, scratch, kProbeBase, versions);
    if (materialCount >= 2) {
      if (const std::optional<std::uint32_t> base = probe.ProbeFromMaterials(start); base && *base > 0) bases.push_back(*base);
    } else {
      bases = probe.ProbeFromLayers(start, materialCount);
    }
    if (bases.empty()) {
      why = "the start of its model cannot be followed" + (probe.why.empty() ? std::string() : " (" + probe.why + ")");
      return false;
    }
  }
  std::string failed;
  for (const std::uint32_t base : bases) {
    model = StreamModel{};
    Walk walk(file, major, model, base, versions);
    if (walk.ReadModel(start, materialCount)) return true;
    if (failed.empty()) failed = std::move(walk.why);
  }
  why = "its model cannot be followed: " + failed;
  return false;
}

}  // namespace substitute
