#include <algorithm>
#include <cmath>
#include <string>

#include "sdk/substitute/loading/skp/stream/stream_walk.h"

namespace substitute::skp_stream {

// Whether an entity's attributes can start at `at`: null, an attribute container new there, or
// one already read (or of the part before the model).
bool Walk::AttributesCanStartAt(std::size_t at) const {
  if (at > bytes_.size() || bytes_.size() - at < 2) return false;
  const std::uint16_t tag = U16At(at);
  if (tag == kNullTag || tag == kNewClassTag || ClassTagAt(at, Kind::AttributeContainer)) return true;
  if (tag == kBigTag || (tag & kClassTagBit) != 0) return false;
  return tag < base_ || (tag < next_ && slots_[tag - base_].kind == Kind::AttributeContainer);
}

// Every entity starts with its attributes (or null) and, from SketchUp 2017, its persistent id in
// as many bytes as a mask has bits.
Ref Walk::Preamble() {
  const Ref attributes = ReadObject(Kind::AttributeContainer);
  if (attributes.number != 0 && attributes.kind != Kind::AttributeContainer && attributes.kind != Kind::Outside) {
    Fail("an entity's attributes are not attributes");
    return {};
  }
  if (HasPersistentIds(major_)) {
    const std::uint8_t mask = U8();
    Skip(static_cast<std::size_t>(std::popcount(mask)));
  }
  return attributes;
}

// A drawing element's material, flags and layer. The layer is mostly its number, but may be the
// layer object itself (new, or referred back to with a long tag).
Walk::DrawingBase Walk::ReadDrawingBase() {
  DrawingBase base;
  if (!Need(8)) return base;
  base.material = U16At(at_);
  base.hidden = bytes_[at_ + 2] != 0;
  base.smooth = bytes_[at_ + 6] != 0;
  at_ += 8;
  if (ClassTagAt(at_, Kind::Layer)) {
    ReadObject(Kind::Layer);
  } else if (PeekU16() == kBigTag) {
    U16();
    if ((U32() & kBigClassTagBit) != 0) Fail("a layer is given as a new class");
  } else {
    U16();
  }
  return base;
}

bool Walk::ReadBody(ClassInfo info, std::uint32_t index, std::uint32_t number) {
  switch (info.kind) {
    case Kind::AttributeContainer: ReadAttributeContainer(index); break;
    case Kind::AttributeNamed: ReadAttributeNamed(info.schema); break;
    case Kind::Layer: ReadLayer(info.schema); break;
    case Kind::Material: ReadMaterial(index, number); break;
    case Kind::Dib: {
      const std::uint32_t kind = U32();
      const std::uint32_t length = U32();
      if (!CountFits(length, 1)) return Fail("an image runs past the end");
      // The image of a material: kept as the bytes it is in, by its number.
      dibs_.emplace(number, bytes_.subspan(at_, length));
      at_ += length;
      // A JPEG image is followed by its quality (a definition's thumbnail, 70, say).
      constexpr std::uint32_t kJpeg = 1;
      if (kind == kJpeg) U32();
      break;
    }
    case Kind::Vertex: ReadVertex(index); break;
    case Kind::Edge: ReadEdge(index); break;
    case Kind::Curve:
      Preamble();
      Skip(1);
      U32();
      break;
    case Kind::ArcCurve:
      Preamble();
      Skip(5 + 14 * 8);  // the arc's frame: centre, axes, radius, angles
      break;
    case Kind::EdgeUse: ReadEdgeUse(index); break;
    case Kind::Loop: ReadLoop(index, number); break;
    case Kind::Face: ReadFace(index); break;
    case Kind::FaceTextureCoords: ReadFaceTextureCoords(index); break;
    case Kind::Definition: ReadDefinition(index); break;
    case Kind::Instance:
    case Kind::Group: ReadInstance(index, info); break;
    case Kind::Image: ReadImage(); break;
    case Kind::Thumbnail: ReadThumbnail(); break;
    case Kind::Camera:
      Skip(137);
      U16();
      Text();
      Skip(33);
      break;
    case Kind::Relationship:
      Preamble();
      ForwardRef();
      ForwardRef();
      break;
    case Kind::ConstructionPoint:
      Preamble();
      ReadDrawingBase();
      Skip(6 * 8 + 1);
      break;
    case Kind::ConstructionLine: ReadConstructionLine(); break;
    case Kind::SectionPlane: ReadSectionPlane(); break;
    case Kind::Font: ReadFont(); break;
    case Kind::Dimension: ReadDimension(); break;
    case Kind::RadialDimension: ReadRadialDimension(); break;
    case Kind::Text: ReadText(); break;
    case Kind::LineStyle:
      // A layer's dashes (SketchUp 2019 on): its name, a version text and three lengths.
      Preamble();
      Text();
      Text();
      Skip(3 * 8);
      break;
    case Kind::Class:
    case Kind::Outside: return Fail("an object of the part before the model is given as new");
  }
  return Ok();
}

// An entity's attributes: named dictionaries and, for a face, where its textures are positioned.
void Walk::ReadAttributeContainer(std::uint32_t index) {
  Preamble();
  while (Ok() && PeekU16() != kNullTag) {
    const Ref item = ReadObject(Kind::AttributeNamed);
    if (Ok() && item.kind != Kind::AttributeNamed && item.kind != Kind::FaceTextureCoords) {
      Fail("an entity's attribute is not one");
      return;
    }
    if (item.kind == Kind::FaceTextureCoords) positionsOf_[index] = item.index;
  }
  U16();
}

// An attribute's value, by its type's byte. Arrays nest; they are bounded like the walk.
void Walk::ReadValue(std::uint8_t type, int depth) {
  switch (type) {
    case 0x00: return;
    case 0x04: Skip(4); return;       // integer
    case 0x06: Skip(8); return;       // double
    case 0x07: Skip(1); return;       // boolean
    case 0x09: Skip(4); return;       // time
    case 0x0A: Text(); return;        // text
    case 0x0C: Skip(8); return;       // length
    case 0x11:                        // point
    case 0x12: Skip(24); return;      // vector
    case 0x0B: {
      const std::uint32_t count = U32();
      if (depth >= kDeepest || !CountFits(count, 1)) {
        Fail("an attribute's list cannot be read");
        return;
      }
      for (std::uint32_t i = 0; i < count && Ok(); ++i) ReadValue(U8(), depth + 1);
      return;
    }
    default: Fail("an attribute has a type the reader does not know");
  }
}

// A dictionary of attributes: its name, then keys and values up to an empty key; from its layout
// 1 (SketchUp 7 on) a 32-bit word after them.
void Walk::ReadAttributeNamed(std::uint16_t schema) {
  Preamble();
  Skip(4);
  Text();  // the dictionary's name
  while (Ok()) {
    if (Text().empty()) break;
    ReadValue(U8(), 0);
  }
  if (schema >= 1) U32();
}

void Walk::ReadLayer(std::uint16_t schema) {
  Preamble();
  Text();
  // A few flag bytes (3 to SketchUp 2016, 4 after) up to the layer's inner name.
  std::size_t flags = 0;
  while (Ok() && flags < 8 && !TextMarkerAt(at_)) {
    Skip(1);
    ++flags;
  }
  Text();
  if ((U16() & 0x00FF) != 0) {
    // Coloured by a textured material: the layer carries the texture as a material does.
    StreamMaterial ignored;
    ReadTextureBlock(ignored);  // the layer's colour is not drawn: its image is not kept
    Skip(4);
    return;
  }
  Skip(4);  // colour
  Text();
  Skip(21);
  // Schema 3 (SketchUp 2019 on) ends in the layer's line style: null, written here where this is
  // its first use, or one already read.
  if (schema >= 3 && schema != kUnknownSchema) {
    const Ref style = ReadObject(Kind::LineStyle);
    if (Ok() && style.number != 0 && style.kind != Kind::LineStyle && style.kind != Kind::Outside) {
      Fail("a layer's line style is not one");
    }
  }
}

// A material's opacity, which counts only where the byte after it says so.
void Walk::ReadOpacity(SUColor& color) {
  const double opacity = F64();
  if (U8() != 0 && std::isfinite(opacity)) {
    color.alpha = static_cast<unsigned char>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
  }
}

// The texture part of a material: the image, its size, the file it came from, the mean colour
// and the opacity.
std::uint32_t Walk::ReadTextureBlock(StreamMaterial& material) {
  Skip(major_ >= 17 ? 2 : 1);
  const Ref dib = ReadObject(Kind::Dib);
  if (!Expect(dib, Kind::Dib, "texture image")) return 0;
  // An optional 32-bit word before the size: the text record after the two doubles tells.
  if (Has(24) && TextMarkerAt(at_ + 20)) {
    Skip(4);
  } else if (!(Has(19) && TextMarkerAt(at_ + 16))) {
    Fail("a texture's size cannot be found");
    return 0;
  }
  material.width = F64();
  material.height = F64();
  material.imageName = Text();
  if (!Need(9)) return 0;
  material.color = SUColor{bytes_[at_], bytes_[at_ + 1], bytes_[at_ + 2], 255};
  at_ += 9;
  Text();
  Skip(8);
  ReadOpacity(material.color);
  material.textured = true;
  return dib.number;
}

void Walk::ReadMaterial(std::uint32_t index, std::uint32_t number) {
  StreamMaterial material;
  material.number = number;
  Preamble();
  material.name = Text();
  const std::uint16_t textured = U16();
  if (textured == 0) {
    if (!Need(4)) return;
    material.color = SUColor{bytes_[at_], bytes_[at_ + 1], bytes_[at_ + 2], 255};
    at_ += 4;
    Text();
    Skip(8);
    ReadOpacity(material.color);
  } else {
    const std::uint32_t image = ReadTextureBlock(material);
    if (Ok()) textures_.push_back(TexturePending{index, image});
  }
  model_.materials[index] = std::move(material);
}

void Walk::ReadVertex(std::uint32_t index) {
  Preamble();
  const double x = F64();
  const double y = F64();
  const double z = F64();
  if (Ok() && !(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) {
    Fail("a vertex is not a point");
    return;
  }
  model_.vertices[index] = SUPoint3D{x, y, z};
}

void Walk::ReadEdge(std::uint32_t index) {
  Preamble();
  const DrawingBase base = ReadDrawingBase();
  const Ref start = ReadObject(Kind::Vertex);
  if (!Expect(start, Kind::Vertex, "vertex")) return;
  const Ref end = ReadObject(Kind::Vertex);
  if (!Expect(end, Kind::Vertex, "vertex")) return;
  const Ref curve = ReadObject();
  if (!Ok()) return;
  if (curve.number != 0 && curve.kind != Kind::Curve && curve.kind != Kind::ArcCurve) {
    Fail("an edge's curve is not a curve");
    return;
  }
  model_.edges[index] = StreamEdge{start.index, end.index, base.smooth};
}

// An edge as its loop uses it, and the loop again: the check that the walk is still in step.
void Walk::ReadEdgeUse(std::uint32_t index) {
  Preamble();
  const Ref edge = ReadObject(Kind::Edge);
  if (!Expect(edge, Kind::Edge, "edge")) return;
  const bool reversed = U8() != 0;
  const std::uint32_t loop = ForwardRef();
  if (Ok() && loop != currentLoop_) {
    Fail("an edge's use is not in step with its loop");
    return;
  }
  model_.edgeUses[index] = StreamEdgeUse{edge.index, reversed};
}

void Walk::ReadLoop(std::uint32_t index, std::uint32_t number) {
  const std::uint32_t outer = currentLoop_;
  currentLoop_ = number;
  Preamble();
  Skip(2);
  StreamLoop loop;
  while (Ok() && PeekU16() != kNullTag) {
    const Ref use = ReadObject(Kind::EdgeUse);
    if (!Expect(use, Kind::EdgeUse, "edge use")) return;
    loop.uses.push_back(use.index);
  }
  U16();
  currentLoop_ = outer;
  model_.loops[index] = std::move(loop);
}

void Walk::ReadFace(std::uint32_t index) {
  StreamFace face;
  const Ref attributes = Preamble();
  const DrawingBase base = ReadDrawingBase();
  face.material = base.material;
  face.hidden = base.hidden;
  for (double& part : face.normal) part = F64();
  F64();
  const std::uint32_t count = U32();
  if (Ok() && (count == 0 || count > kMostLoops || !CountFits(count, 2))) {
    Fail("a face's loops cannot be counted");
    return;
  }
  for (std::uint32_t i = 0; i < count && Ok(); ++i) {
    const Ref loop = ReadObject(Kind::Loop);
    if (!Expect(loop, Kind::Loop, "loop")) return;
    face.loops.push_back(loop.index);
  }
  face.backMaterial = U16();
  if (attributes.kind == Kind::AttributeContainer) {
    if (const auto ftc = positionsOf_.find(attributes.index); ftc != positionsOf_.end()) {
      if (const auto found = positions_.find(ftc->second); found != positions_.end()) {
        face.frontPosition = found->second.front;
        face.backPosition = found->second.back;
      }
    }
  }
  model_.faces[index] = std::move(face);
}

// Where a texture is positioned on a face; the converter projects textures itself.
// Where a face's textures are positioned: the mapping of each side (a 3 x 3 matrix, then three
// doubles that are not used), the pins they were placed with, and each side's flags. A texture
// projected from another plane (a terrain drape) maps in that plane, not the face's: it keeps the
// default position.
void Walk::ReadFaceTextureCoords(std::uint32_t index) {
  Preamble();
  U32();
  std::array<TexturePosition, 2> matrices;
  for (TexturePosition& matrix : matrices) {
    for (double& value : matrix) value = F64();
    Skip(3 * 8);
  }
  for (int side = 0; side < 2 && Ok(); ++side) {
    const std::uint32_t pins = U32();
    if (!CountFits(pins, 32)) {
      Fail("a face's texture pins cannot be counted");
      return;
    }
    Skip(static_cast<std::size_t>(pins) * 32);
  }
  constexpr std::uint32_t kProjected = 0x02;
  StreamPositions positions;
  if ((U32() & kProjected) == 0) positions.front = matrices[0];
  if ((U32() & kProjected) == 0) positions.back = matrices[1];
  if (Ok()) positions_[index] = positions;
}

void Walk::ReadDefinition(std::uint32_t index) {
  StreamDefinition definition;
  Preamble();
  Skip(major_ >= 17 ? 22 : 20);
  const std::uint32_t layers = U32();
  if (Ok() && (layers > kMostLayers || !CountFits(layers, 2))) {
    Fail("a definition's layers cannot be counted");
    return;
  }
  // Layers, with null words between them in SketchUp 2020 files.
  for (std::uint32_t got = 0; got < layers && Ok();) {
    if (PeekU16() == kNullTag) {
      U16();
      continue;
    }
    const Ref layer = ReadObject(Kind::Layer);
    if (!Expect(layer, Kind::Layer, "layer")) return;
    ++got;
  }
  if (U16() == kBigTag) U32();
  std::optional<std::uint32_t> count;
  if (major_ >= 20) count = CountAfterFiller(at_);
  if (!count) {
    U32();
    count = U32();
    if (Ok() && (*count == 0 || *count > kMostItems)) {
      if (const std::optional<std::uint32_t> after = CountAfterFiller(at_ - 4)) count = after;
    }
  }
  if (Ok() && *count > kMostItems) {
    Fail("a definition's entities cannot be counted");
    return;
  }
  if (!ReadEntityList(*count, definition.entities)) return;
  std::uint32_t relationships = U32();
  if (Ok() && relationships > kMostItems) {
    if (const std::optional<std::uint32_t> after = CountAfterFiller(at_ - 4)) relationships = *after;
  }
  if (Ok() && !CountFits(relationships, 2)) {
    Fail("a definition's relationships cannot be counted");
    return;
  }
  for (std::uint32_t i = 0; i < relationships && Ok(); ++i) {
    const Ref relationship = ReadObject(Kind::Relationship);
    if (!Expect(relationship, Kind::Relationship, "relationship")) return;
  }
  U16();
  // The definition's GUID (16 bytes), then its name. Some SketchUp 2020 files have two more bytes
  // before the GUID: the name's text record places it.
  if (Ok() && !TextMarkerAt(at_ + 16)) {
    for (std::size_t skip = 1; skip <= 4; ++skip) {
      if (TextMarkerAt(at_ + skip + 16)) {
        Skip(skip);
        break;
      }
    }
  }
  Skip(16);
  definition.name = Text();
  Text();
  Text();
  U32();
  // Flags of unknown layout up to the definition's thumbnail.
  std::optional<std::size_t> thumbnail;
  for (std::size_t offset = 0; offset < 96 && Ok() && at_ + offset + 16 <= bytes_.size(); ++offset) {
    const std::size_t at = at_ + offset;
    static constexpr unsigned char kThumbnailName[] = {0x0A, 0x00, 'C', 'T', 'h', 'u', 'm', 'b', 'n', 'a', 'i', 'l'};
    if (bytes_[at] == 0xFF && bytes_[at + 1] == 0xFF && std::memcmp(bytes_.data() + at + 4, kThumbnailName, 12) == 0) {
      thumbnail = at;
      break;
    }
    // A thumbnail already named: its tag, then its attributes (these flags can hold doubles whose
    // bytes look like the tag).
    const std::size_t tagLength = U16At(at) == kBigTag ? 6 : 2;
    if (ClassTagAt(at, Kind::Thumbnail) && AttributesCanStartAt(at + tagLength)) {
      thumbnail = at;
      break;
    }
  }
  if (!Ok()) return;
  if (!thumbnail) {
    Fail("a definition's end cannot be found");
    return;
  }
  at_ = *thumbnail;
  const Ref read = ReadObject(Kind::Thumbnail);
  if (!Expect(read, Kind::Thumbnail, "thumbnail")) return;
  model_.definitions[index] = std::move(definition);
}

void Walk::ReadInstance(std::uint32_t index, ClassInfo info) {
  StreamInstance instance;
  Preamble();
  const DrawingBase base = ReadDrawingBase();
  instance.material = base.material;
  instance.hidden = base.hidden;
  instance.group = info.kind == Kind::Group;
  const Ref definition = ReadObject(Kind::Definition);
  if (!Expect(definition, Kind::Definition, "component definition")) return;
  instance.definition = definition.index;
  for (double& value : instance.transform) value = F64();
  Text();  // its name
  // The instance's GUID, written from CComponentInstance's schema 5; a group's from SketchUp 2014,
  // which writes the same schema of CGroup as SketchUp 8 (1) but with the GUID.
  if (info.kind == Kind::Group ? major_ >= 14 : info.schema >= 5) Skip(16);
  model_.instances[index] = instance;
}

// An image entity: placed like an instance, its picture is a face of its definition. As with
// groups, SketchUp 8 writes no GUID after the name.
void Walk::ReadImage() {
  Preamble();
  ReadDrawingBase();
  ReadObject(Kind::Definition);
  Skip(13 * 8);
  Text();
  if (major_ >= 14) Skip(16);
}

void Walk::ReadThumbnail() {
  Preamble();
  const Ref camera = ReadObject(Kind::Camera);
  if (!ExpectOrNull(camera, Kind::Camera, "camera")) return;
  const Ref dib = ReadObject(Kind::Dib);
  ExpectOrNull(dib, Kind::Dib, "image");
}

// A guide line: its points, then four bytes (zero in every guide of the wild files, of SketchUp 5
// to 2020).
void Walk::ReadConstructionLine() {
  Preamble();
  ReadDrawingBase();
  Skip(8 * 8 + 4);
}

void Walk::ReadSectionPlane() {
  Preamble();
  ReadDrawingBase();
  // An object may come before the plane; a plane starts with a part of a unit normal.
  if (!Need(8)) return;
  const std::size_t at = at_;
  const double first = F64();
  at_ = at;
  if (!(std::fabs(first) <= 1.0001)) ReadObject();
  Skip(4 * 8);
  if (Ok() && TextMarkerAt(at_)) {
    Text();
    Text();
  }
}

void Walk::ReadFont() {
  const Ref attributes = ReadObject(Kind::AttributeContainer);
  if (!ExpectOrNull(attributes, Kind::AttributeContainer, "attributes")) return;
  if (HasPersistentIds(major_)) Skip(static_cast<std::size_t>(std::popcount(U8())));
  Text();
  Skip(15);
}

// What every dimension starts with: its entity's parts, its text, its font, then a byte and a
// word. False where the font is not one.
bool Walk::ReadDimensionStart() {
  Preamble();
  ReadDrawingBase();
  Text();
  const Ref font = ReadObject(Kind::Font);
  if (!ExpectOrNull(font, Kind::Font, "font")) return false;
  Skip(1);
  U32();
  return Ok();
}

void Walk::ReadDimension() {
  if (!ReadDimensionStart()) return;
  // The two points it is attached to: each a kind and a point, the entity it is attached to and
  // the instances on the way to it (a count, then each), between a word and a 32-bit word.
  for (int point = 0; point < 2 && Ok(); ++point) {
    Skip(4 + 4 + 3 * 8);
    ReadAttachment();
  }
  Skip(72);
}

// A radius or diameter dimension, as SketchUp 8 writes it: after the start every dimension has,
// the arc it measures (a reference), two lengths and a byte. Later layouts are not known: such
// files are refused rather than read by a guess.
void Walk::ReadRadialDimension() {
  if (major_ >= 14) {
    Fail("it holds radial dimensions of a layout the reader does not know");
    return;
  }
  if (!ReadDimensionStart()) return;
  ForwardRef();
  Skip(2 * 8 + 1);
}

// The entity an annotation's point is attached to, then the instances on the way to it (a count,
// then each), between a word and a 32-bit word.
void Walk::ReadAttachment() {
  AttachedEntity();
  U16();
  const std::uint32_t path = U32();
  if (Ok() && !CountFits(path, 2)) {
    Fail("an annotation's attachment cannot be counted");
    return;
  }
  for (std::uint32_t i = 0; i < path && Ok(); ++i) AttachedEntity();
  U32();
}

// What an annotation is attached to: an object written here where this is its first use, else a
// reference, which may point at one not read yet (it can come later in the same list).
void Walk::AttachedEntity() {
  const std::uint16_t tag = PeekU16();
  const bool newObject = tag == kNewClassTag || (tag != kBigTag && (tag & kClassTagBit) != 0) ||
                         (tag == kBigTag && Has(6) && (U32At(at_ + 2) & kBigClassTagBit) != 0);
  if (newObject) {
    ReadObject();
  } else {
    ForwardRef();
  }
}

// A text label. Its middle varies; it ends at an 11-byte block `01 00 00 00 ?? 00 t 00 00 00 01`
// (t the arrow's type, to 8) right before the text.
void Walk::ReadText() {
  Preamble();
  ReadDrawingBase();
  const Ref font = ReadObject(Kind::Font);
  if (!ExpectOrNull(font, Kind::Font, "font")) return;
  // A label with a leader (kinds 4, 5 and 7 after sixteen bytes, then a point) is attached to an
  // entity as a dimension's point is; an entity first used there is written inside the label.
  if (Has(16 + 8 + 24) && U32At(at_ + 20) == 4) {
    const std::uint32_t kind = U32At(at_ + 16);
    if (kind == 4 || kind == 5 || kind == 7) {
      Skip(16 + 8 + 24);
      ReadAttachment();
    }
  }
  std::optional<std::size_t> text;
  for (std::size_t at = at_ + 11; Ok() && at < at_ + 512 && at + 3 <= bytes_.size(); ++at) {
    if (!TextMarkerAt(at)) continue;
    const unsigned char* block = bytes_.data() + at - 11;
    if (block[0] == 1 && block[1] == 0 && block[2] == 0 && block[3] == 0 && U32At(at - 5) <= 8 && block[10] == 1) {
      text = at;
      break;
    }
  }
  if (!Ok()) return;
  if (!text) {
    Fail("a text label's end cannot be found");
    return;
  }
  at_ = *text;
  Text();
  Skip(5);
  // Entities it is attached to, as long tags.
  while (Has(6) && bytes_[at_] == 0xFF && bytes_[at_ + 1] == 0x7F && (U32At(at_ + 2) & kBigClassTagBit) == 0) at_ += 6;
}

}  // namespace substitute::skp_stream
