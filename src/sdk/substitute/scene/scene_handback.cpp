/*
 * Turns a scene into a flat byte stream and back. HandbackWriter keeps the object being filled as
 * pending and packs it into record_ at the next call; EndRecord gathers records in chunk_, and
 * Flush hands them to the sink behind their length. Reader takes the chunks apart and rebuilds the
 * objects in a new Scene. Both sides number materials, definitions and places by order of arrival,
 * so SendPending and the reading functions must agree on the order and width of fields, and an
 * object must arrive before what refers to it. A failed sink call leaves ok_ false for good;
 * damaged bytes end the reading through a Damaged exception.
 */
#include "sdk/substitute/scene/scene_handback.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/limits.h"
#include "sdk/substitute/scene/definition_cycles.h"

namespace substitute {
namespace {

// "TLVSCENE", then the format's version: a reader of another build refuses bytes it cannot read.
constexpr char kMagic[8] = {'T', 'L', 'V', 'S', 'C', 'E', 'N', 'E'};
// Records carry neither a length nor field names, so a change in the order or width of a field
// shows to the other end only through this number.
constexpr std::uint32_t kFormatVersion = 3;

// Records are gathered into chunks of about this size; a larger record is a chunk of its own.
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
// The largest chunk read: a face of millions of corners fits, and the budget refuses less anyway.
constexpr std::uint32_t kMaxChunkBytes = std::uint32_t{1} << 30;

// The records. Materials and definitions are referred to by their place in the order they came,
// plus one, so that zero is "none"; the places that objects go into (the top level 0, then each
// definition and group as it came) by their number.
constexpr unsigned char kVersion = 'V';
constexpr unsigned char kMaterial = 'M';
constexpr unsigned char kDefinition = 'D';
constexpr unsigned char kGroup = 'G';
constexpr unsigned char kInstance = 'I';
constexpr unsigned char kFace = 'F';
constexpr unsigned char kStandIn = 'S';
constexpr unsigned char kEnd = 'E';
constexpr unsigned char kRefusal = 'R';
constexpr std::uint32_t kNone = 0;
// What the writer sends for a material or a place it was not given: the reader refuses it.
constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

// The coordinates are cleared in place, not replaced with a new list, so that AddFace can use
// their room again.
void Reset(FaceSide& side) {
  side.material = nullptr;
  side.affine = false;
  side.stq.clear();
}

}  // namespace

// The top level takes place number 0 before anything else can be numbered. The 12-byte header goes
// straight to the sink, outside the chunks, since the reader checks it before it reads a length.
HandbackWriter::HandbackWriter(HandbackSink sink) : sink_(std::move(sink)) {
  containers_[&root_] = 0;
  unsigned char header[sizeof kMagic + 4];
  std::memcpy(header, kMagic, sizeof kMagic);
  std::memcpy(header + sizeof kMagic, &kFormatVersion, 4);
  ok_ = sink_(header, sizeof header);
  chunk_.reserve(kChunkBytes);
}

// Sends nothing: a writer dropped without Finish or Refuse leaves its pending object and gathered
// chunk unsent, and with no end record the reader reports that the bytes end early.
HandbackWriter::~HandbackWriter() = default;

// Appends the value's bytes as they lie in memory. The assertion keeps out types such as
// std::string, whose bytes would hold a pointer instead of the text.
template <typename T>
void HandbackWriter::Number(const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* p = reinterpret_cast<const unsigned char*>(&value);
  record_.insert(record_.end(), p, p + sizeof value);
}

void HandbackWriter::Count(std::size_t n) { Number(static_cast<std::uint32_t>(n)); }

void HandbackWriter::Text(const std::string& text) {
  Count(text.size());
  record_.insert(record_.end(), text.begin(), text.end());
}

// The count is in items, not bytes: three points of three doubles each give the number 3 and then
// 72 bytes.
template <typename List>
void HandbackWriter::Array(const List& items) {
  using T = std::remove_cvref_t<decltype(*items.data())>;
  static_assert(std::is_trivially_copyable_v<T>);
  Count(items.size());
  const auto* p = reinterpret_cast<const unsigned char*>(items.data());
  record_.insert(record_.end(), p, p + items.size() * sizeof(T));
}

// Faces come in runs of one material and one place: the last answer is kept, so that most faces
// look nothing up.
std::uint32_t HandbackWriter::IndexOf(const Material* material) {
  if (material == nullptr) return kNone;
  if (material != lastMaterial_) {
    // A miss is remembered as kUnknown too, which is why adding a material has to forget the last
    // answer.
    const auto found = materialIndex_.find(material);
    lastMaterial_ = material;
    lastMaterialIndex_ = found == materialIndex_.end() ? kUnknown : found->second;
  }
  return lastMaterialIndex_;
}

std::uint32_t HandbackWriter::Container(const Entities* into) {
  if (into != lastInto_) {
    const auto found = containers_.find(into);
    lastInto_ = into;
    lastIntoIndex_ = found == containers_.end() ? kUnknown : found->second;
  }
  return lastIntoIndex_;
}

void HandbackWriter::Element(const DrawingElement& element) {
  Number(element.id);
  Number(IndexOf(element.material));
  Number<std::uint8_t>(element.hidden);
}

void HandbackWriter::Side(const FaceSide& side) {
  Number(IndexOf(side.material));
  Number<std::uint8_t>(side.affine);
  Array(side.stq);
}

// Clearing keeps the buffer's capacity, so later records seldom need to allocate.
void HandbackWriter::BeginRecord(char tag) {
  record_.clear();
  record_.push_back(static_cast<unsigned char>(tag));
}

void HandbackWriter::EndRecord() {
  // What was gathered goes first, so that records keep their order even when this one is sent on
  // its own. With 65,000 bytes gathered, a record of 600 would pass 65,536: the 65,000 are sent
  // and the 600 start the next chunk.
  if (chunk_.size() + record_.size() > kChunkBytes) Flush();
  if (record_.size() <= kChunkBytes) {
    chunk_.insert(chunk_.end(), record_.begin(), record_.end());
    return;
  }
  const auto length = static_cast<std::uint32_t>(record_.size());
  // The sink is not called again once it has failed, so no bytes follow a gap in the stream.
  ok_ = ok_ && sink_(&length, 4) && sink_(record_.data(), record_.size());
}

void HandbackWriter::Flush() {
  // A chunk of length zero is one that the reader refuses, so none is sent.
  if (chunk_.empty()) return;
  const auto length = static_cast<std::uint32_t>(chunk_.size());
  ok_ = ok_ && sink_(&length, 4) && sink_(chunk_.data(), chunk_.size());
  chunk_.clear();
}

// The object made last is whole once the loader asks for the next one.
void HandbackWriter::SendPending() {
  switch (pending_) {
    case Pending::None:
      return;
    case Pending::Material: {
      const Material& material = *materials_.back();
      BeginRecord(kMaterial);
      Number(material.id);
      Text(material.name);
      Number(material.color);
      Number<std::uint8_t>(material.texture != nullptr);
      if (const Texture* texture = material.texture.get()) {
        // The name goes out in the path's native characters and is counted in them, not in bytes,
        // since their width differs between platforms. The texture's shared source is not sent.
        const auto& file = texture->file.native();
        Count(file.size());
        const auto* p = reinterpret_cast<const unsigned char*>(file.data());
        record_.insert(record_.end(), p, p + file.size() * sizeof(file[0]));
        Array(texture->encoded);
        Text(texture->encodedType);
        Text(texture->heldName);
        Number<std::uint8_t>(texture->unsized);
        Number(texture->texels.width);
        Number(texture->texels.height);
        Array(texture->texels.pixels);
        Number(texture->sScale);
        Number(texture->tScale);
      }
      break;
    }
    case Pending::Definition:
      BeginRecord(kDefinition);
      // Just the name: what the definition holds follows as records of its own that give its place
      // number.
      Text(definitions_.back()->name);
      break;
    case Pending::Group: {
      BeginRecord(kGroup);
      Number(Container(pendingInto_));
      const Group& group = *lastGroup_;
      Element(group);
      Number(group.transform);
      break;
    }
    case Pending::Instance: {
      BeginRecord(kInstance);
      Number(Container(pendingInto_));
      Element(instance_);
      const auto found = definitionIndex_.find(instance_.definition);
      // A definition this writer did not make is sent as "none", which the reader refuses for an
      // instance.
      Number(found == definitionIndex_.end() ? kNone : found->second);
      Number(instance_.transform);
      break;
    }
    case Pending::Face:
      BeginRecord(kFace);
      Number(Container(pendingInto_));
      Element(face_);
      Array(face_.outer);
      Count(face_.holes.size());
      for (const auto& hole : face_.holes) Array(hole);
      Array(face_.vertexNormals);
      Side(face_.front);
      Side(face_.back);
      Number<std::uint8_t>(face_.backStqIsFront);
      break;
  }
  // Clearing this before the record is closed means that a second call, such as Finish right after
  // SetVersion, does not send the object twice.
  pending_ = Pending::None;
  EndRecord();
}

void HandbackWriter::SetVersion(int version) {
  // The version has no object to wait for, so its record is written at once, but after the pending
  // object's to keep the order of the calls.
  SendPending();
  BeginRecord(kVersion);
  Number<std::int32_t>(version);
  EndRecord();
}

Material* HandbackWriter::AddMaterial() {
  SendPending();
  materials_.push_back(std::make_unique<Material>());
  // The size is taken after the insertion, so the first material gets 1 and 0 stays free for
  // "none".
  materialIndex_[materials_.back().get()] = static_cast<std::uint32_t>(materials_.size());
  lastMaterial_ = nullptr;  // an answer of "unknown" may have been for this address
  pending_ = Pending::Material;
  return materials_.back().get();
}

Definition* HandbackWriter::AddDefinition() {
  SendPending();
  definitions_.push_back(std::make_unique<Definition>());
  Definition* definition = definitions_.back().get();
  definitionIndex_[definition] = static_cast<std::uint32_t>(definitions_.size());
  // The right side is evaluated before the new key is inserted: with just the top level known, the
  // first definition or group gets place 1. The reader adds its places in the same order, so the
  // numbers match.
  containers_[&definition->entities] = static_cast<std::uint32_t>(containers_.size());
  lastInto_ = nullptr;
  pending_ = Pending::Definition;
  return definition;
}

Group* HandbackWriter::AddGroup(Entities& into) {
  SendPending();
  // Groups are kept to the end of the writing because containers_ is keyed by the address of their
  // entities, which the pile does not move.
  lastGroup_ = &groups_.emplace_back();
  containers_[&lastGroup_->entities] = static_cast<std::uint32_t>(containers_.size());
  lastInto_ = nullptr;
  pending_ = Pending::Group;
  pendingInto_ = &into;
  return lastGroup_;
}

ComponentInstance* HandbackWriter::AddInstance(Entities& into) {
  SendPending();
  // The same object is handed out for each instance, so a caller must finish with one before it
  // asks for anything else. The fields are put back to their defaults, or the last instance's
  // values would go out with this one.
  instance_.id = 0;
  instance_.material = nullptr;
  instance_.hidden = false;
  instance_.definition = nullptr;
  instance_.transform = IdentityTransform();
  pending_ = Pending::Instance;
  pendingInto_ = &into;
  return &instance_;
}

// The face is used again for each: its lists keep their room, so sending faces allocates nothing.
Face* HandbackWriter::AddFace(Entities& into) {
  SendPending();
  // Each field that a face record carries is reset here; one that was left out would pass from the
  // last face to this one.
  face_.id = 0;
  face_.material = nullptr;
  face_.hidden = false;
  face_.outer.clear();
  face_.holes.clear();
  face_.vertexNormals.clear();
  Reset(face_.front);
  Reset(face_.back);
  face_.backStqIsFront = false;
  pending_ = Pending::Face;
  pendingInto_ = &into;
  return &face_;
}

void HandbackWriter::AddTextureStandIn(std::string line) {
  SendPending();
  BeginRecord(kStandIn);
  Text(line);
  EndRecord();
}

bool HandbackWriter::Finish() {
  if (ended_) return ok_;
  // Set before the last records are written, so that a later Finish or Refuse cannot add a second
  // ending.
  ended_ = true;
  SendPending();
  BeginRecord(kEnd);
  EndRecord();
  Flush();
  return ok_;
}

bool HandbackWriter::Refuse(SUResult code, const std::string& why) {
  if (ended_) return ok_;
  ended_ = true;
  // The object being filled is dropped, not sent. Records already gathered still go out ahead of
  // the refusal, and the reader discards the scene it built from them.
  pending_ = Pending::None;
  BeginRecord(kRefusal);
  Number(static_cast<std::uint32_t>(code));
  Text(why);
  EndRecord();
  Flush();
  return ok_;
}

namespace {

// A damaged hand-back: the message names what was wrong where the reading stopped.
struct Damaged {
  // A bare pointer, so it must be given string literals, which outlive the Reader that throws.
  const char* what;
};

// Reads one hand-back and is then spent, as End moves the scene out. The scene is built in scene_,
// so an exception partway destroys the half-read scene along with the Reader.
class Reader {
 public:
  explicit Reader(const HandbackSource& source) : source_(source) {}

  SceneHandbackRead Read() {
    unsigned char header[sizeof kMagic + 4];
    std::uint32_t version = 0;
    if (!Exactly(header, sizeof header)) throw Damaged{"it ends early"};
    std::memcpy(&version, header + sizeof kMagic, 4);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || version != kFormatVersion) {
      throw Damaged{"it is not a scene of this program's version"};
    }
    scene_ = std::make_unique<Scene>();
    containers_.push_back(&scene_->root);
    // Left only through the end record, a refusal or an exception: input that stops before an
    // ending is reported as ending early.
    for (;;) {
      NextChunk();
      while (next_ < chunk_.size()) {
        const auto tag = Number<unsigned char>();
        if (tag == kEnd) return End();
        if (tag == kRefusal) return Refusal();
        ReadRecord(tag);
      }
    }
  }

 private:
  // A source may give fewer bytes than asked, as a pipe does: 12 wanted may come as 5 and then 7.
  // An answer larger than the request is refused, since subtracting it would wrap the count round.
  bool Exactly(void* data, std::size_t bytes) {
    auto* out = static_cast<unsigned char*>(data);
    while (bytes > 0) {
      const std::size_t n = source_(out, bytes);
      if (n == 0 || n > bytes) return false;
      out += n;
      bytes -= n;
    }
    return true;
  }

  void NextChunk() {
    std::uint32_t length = 0;
    if (!Exactly(&length, 4)) throw Damaged{"it ends early"};
    if (length == 0 || length > kMaxChunkBytes) throw Damaged{"a chunk of an impossible length"};
    // The buffer is used again for the next chunk, so a record's values must be copied out of it
    // while it is being read.
    chunk_.resize(length);
    if (!Exactly(chunk_.data(), length)) throw Damaged{"it ends early"};
    next_ = 0;
  }

  // The subtraction cannot wrap, because next_ moves only by amounts already checked against the
  // bytes left.
  std::size_t Left() const { return chunk_.size() - next_; }

  void Raw(void* data, std::size_t bytes) {
    if (bytes > Left()) throw Damaged{"a record runs past its chunk"};
    // An empty list may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (bytes != 0) std::memcpy(data, chunk_.data() + next_, bytes);
    next_ += bytes;
  }

  template <typename T>
  T Number() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    Raw(&value, sizeof value);
    return value;
  }

  // A count of items of `itemBytes` each: never more than the bytes left in the chunk hold.
  std::uint32_t Count(std::size_t itemBytes, const char* what) {
    const auto n = Number<std::uint32_t>();
    // Dividing the bytes left avoids a product that could overflow. With 100 bytes left and items
    // of 24, a count of 4 passes and 5 is refused, before any room is made for them.
    if (n > Left() / itemBytes) throw Damaged{what};
    return n;
  }

  std::string Text() {
    std::string text(Count(1, "text length"), '\0');
    Raw(text.data(), text.size());
    return text;
  }

  template <typename List>
  void Array(List& items, const char* what) {
    using T = std::remove_cvref_t<decltype(*items.data())>;
    items.resize(Count(sizeof(T), what));
    Raw(items.data(), items.size() * sizeof(T));
  }

  template <typename T>
  T* Ref(const std::vector<std::unique_ptr<T>>& list, const char* what) {
    const auto n = Number<std::uint32_t>();
    if (n == kNone) return nullptr;
    // With three materials read, 3 names the last of them and 4 is refused. An object that is
    // still to come is refused in the same way, and so is kUnknown.
    if (n > list.size()) throw Damaged{what};
    return list[n - 1].get();
  }

  Entities& Into() {
    const auto n = Number<std::uint32_t>();
    // Places start at 0 and have no "none", so the number is used as it is and must be below the
    // count.
    if (n >= containers_.size()) throw Damaged{"a place that is not"};
    return *containers_[n];
  }

  void Element(DrawingElement& element) {
    element.id = Number<std::int32_t>();
    element.material = Ref(scene_->materials, "material reference");
    // Compared with zero instead of being copied into the bool, which has no valid meaning for a
    // byte such as 7.
    element.hidden = Number<std::uint8_t>() != 0;
  }

  // A list whose values stay as long as the scene: in the scene's pile, not a block of its own.
  void PiledArray(CompactVector<SUPoint3D>& items, const char* what) {
    const std::size_t n = Count(sizeof(SUPoint3D), what);
    items.AssignInPile(scene_->values, chunk_.data() + next_, n);
    // The pile takes the bytes straight from the chunk, so the position is moved on by hand; Count
    // has already made sure that they are there.
    next_ += n * sizeof(SUPoint3D);
  }

  void Side(FaceSide& side) {
    side.material = Ref(scene_->materials, "material reference");
    side.affine = Number<std::uint8_t>() != 0;
    PiledArray(side.stq, "texture coordinate count");
  }

  void ReadRecord(unsigned char tag) {
    switch (tag) {
      case kVersion:
        scene_->version = Number<std::int32_t>();
        return;
      case kMaterial:
        ReadMaterial(*scene_->AddMaterial());
        return;
      case kDefinition: {
        Definition* definition = scene_->AddDefinition();
        definition->name = Text();
        containers_.push_back(&definition->entities);
        return;
      }
      case kGroup: {
        Group* group = scene_->AddGroup(Into());
        Element(*group);
        group->transform = Number<SUTransformation>();
        // Added after the group's own place was looked up, so a group cannot be put inside itself
        // and groups form a tree.
        containers_.push_back(&group->entities);
        return;
      }
      case kInstance: {
        ComponentInstance* instance = scene_->AddInstance(Into());
        Element(*instance);
        instance->definition = Ref(scene_->definitions, "definition reference");
        if (instance->definition == nullptr) throw Damaged{"an instance of no definition"};
        instance->transform = Number<SUTransformation>();
        return;
      }
      case kFace:
        ReadFace(*scene_->AddFace(Into()));
        return;
      case kStandIn:
        scene_->textureStandIns.push_back(Text());
        return;
      default:
        throw Damaged{"a record of no known kind"};
    }
  }

  void ReadMaterial(Material& material) {
    material.id = Number<std::int32_t>();
    material.name = Text();
    material.color = Number<SUColor>();
    if (Number<std::uint8_t>() == 0) return;
    auto texture = std::make_unique<Texture>();
    // The size of a path character is the unit here, to match the count the writer made from the
    // native name.
    std::filesystem::path::string_type file(Count(sizeof(std::filesystem::path::value_type), "file name length"), 0);
    Raw(file.data(), file.size() * sizeof(file[0]));
    texture->file = std::move(file);
    Array(texture->encoded, "image length");
    texture->encodedType = Text();
    texture->heldName = Text();
    texture->unsized = Number<std::uint8_t>() != 0;
    texture->texels.width = Number<int>();
    texture->texels.height = Number<int>();
    Array(texture->texels.pixels, "pixel count");
    // Embedded texels are exactly their pixels, or none where they are over the size limit.
    const RgbImage& texels = texture->texels;
    const bool overLimit =
        texels.width > talvorin::limits::kMaxImageSide || texels.height > talvorin::limits::kMaxImageSide;
    const bool sized = overLimit ? texels.pixels.empty()
                                 : texels.pixels.size() == std::size_t{3} * static_cast<std::size_t>(texels.width) *
                                                               static_cast<std::size_t>(std::max(texels.height, 0));
    // A width of zero means that there are no embedded pixels, so the size is held against the
    // pixels only where the width is positive.
    if (texels.width < 0 || (texels.width > 0 && (texels.height <= 0 || !sized))) {
      throw Damaged{"texels that are not their image's size"};
    }
    texture->sScale = Number<double>();
    texture->tScale = Number<double>();
    material.texture = std::move(texture);
  }

  void ReadFace(Face& face) {
    Element(face);
    PiledArray(face.outer, "corner count");
    // A hole takes at least the 4 bytes of its own corner count, which bounds how many the chunk
    // can hold.
    face.holes.resize(Count(4, "hole count"));
    for (auto& hole : face.holes) PiledArray(hole, "corner count");
    Array(face.vertexNormals, "normal count");
    Side(face.front);
    Side(face.back);
    face.backStqIsFront = Number<std::uint8_t>() != 0;
    // What the C API hands out per loop vertex has one value for each, or none.
    const std::size_t corners = face.VertexCount();
    for (const std::size_t n : {face.vertexNormals.size(), face.front.stq.size(), face.back.stq.size()}) {
      // For a face of 7 corners each list holds 0 or 7 values; 6 would have a helper read past its
      // end.
      if (n != 0 && n != corners) throw Damaged{"a face's values do not match its corners"};
    }
  }

  // The end: nothing may follow it in its chunk (what the sender might send after it is not read).
  SceneHandbackRead End() {
    if (Left() != 0) throw Damaged{"bytes follow the scene"};
    // Walking a definition that places itself would never end.
    if (HasDefinitionCycle(*scene_)) throw Damaged{"a definition places itself"};
    SceneHandbackRead read;
    read.scene = std::move(scene_);
    return read;
  }

  SceneHandbackRead Refusal() {
    SceneHandbackRead read;
    // Only one of the C API's codes is one: any other number is no value of the type at all.
    const auto code = Number<std::uint32_t>();
    read.why = Text();
    // SU_ERROR_NONE is refused as well, since a refusal with that code would look like damaged
    // bytes to the caller.
    if (code == SU_ERROR_NONE || code > SU_ERROR_INVALID_OPERATION || Left() != 0) {
      throw Damaged{"its refusal is damaged"};
    }
    read.code = static_cast<SUResult>(code);
    return read;
  }

  const HandbackSource& source_;
  std::unique_ptr<Scene> scene_;
  std::vector<Entities*> containers_;
  std::vector<unsigned char> chunk_;
  std::size_t next_ = 0;
};

}  // namespace

// Damage becomes a result with a reason and no scene. Other exceptions, such as std::bad_alloc,
// pass through to the caller.
SceneHandbackRead ReadSceneHandback(const HandbackSource& source) {
  try {
    return Reader(source).Read();
  } catch (const Damaged& damaged) {
    SceneHandbackRead read;
    read.why = damaged.what;
    return read;
  }
}

bool WriteSceneHandback(const Scene& scene, const HandbackSink& sink) {
  // The replay makes the same calls as a loader, so the bytes take the same path. It does not end
  // the hand-back itself; Finish sends the last object and the end record.
  HandbackWriter writer(sink);
  ReplayScene(scene, writer);
  return writer.Finish();
}

}  // namespace substitute
