#include "sdk/substitute/scene/scene_handback.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/limits.h"
#include "sdk/substitute/scene/definition_cycles.h"

namespace substitute {
namespace {

// "TLVSCENE", then the format's version: a reader of another build refuses bytes it cannot read.
constexpr char kMagic[8] = {'T', 'L', 'V', 'S', 'C', 'E', 'N', 'E'};
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = sizeof kMagic + 4 + 8;

// Where an object of the scene sits: the top level, a definition, or a group's entities.
// Materials and definitions are referred to by their place in the scene's lists, plus one, so
// that zero is "none".
constexpr std::uint32_t kNone = 0;

// The fewest bytes that each kind of record takes, to check a count against the bytes left.
constexpr std::size_t kMinPoints = 4;
constexpr std::size_t kMinSide = 4 + 1 + kMinPoints;
constexpr std::size_t kMinInstance = 4 + 4 + 1 + 4 + sizeof(SUTransformation);
constexpr std::size_t kMinFace = 4 + 4 + 1 + kMinPoints + 4 + kMinPoints + 2 * kMinSide + 1;
constexpr std::size_t kMinBody = 3 * 4;
constexpr std::size_t kMinGroup = 4 + 4 + 1 + sizeof(SUTransformation) + kMinBody;
constexpr std::size_t kMinMaterial = 4 + 4 + 4 + 1;
constexpr std::size_t kMinString = 4;

// Writes the scene through `Out`, which either counts the bytes or sends them on, so that the
// length in the header is known before the first byte is sent.
class Writer {
 public:
  explicit Writer(const HandbackSink* sink) : sink_(sink) {}

  bool Write(const Scene& scene) {
    for (std::size_t i = 0; i < scene.materials.size(); ++i) materialIndex_[scene.materials[i].get()] = i + 1;
    for (std::size_t i = 0; i < scene.definitions.size(); ++i) definitionIndex_[scene.definitions[i].get()] = i + 1;
    Number<std::int32_t>(scene.version);
    Count(scene.materials.size());
    for (const auto& material : scene.materials) WriteMaterial(*material);
    Count(scene.textureStandIns.size());
    for (const std::string& line : scene.textureStandIns) String(line);
    Count(scene.definitions.size());
    for (const auto& definition : scene.definitions) String(definition->name);
    for (const auto& definition : scene.definitions) WriteBody(definition->entities);
    WriteBody(scene.root);
    Flush();
    return ok_;
  }

  std::uint64_t Bytes() const { return bytes_; }

  void Raw(const void* data, std::size_t bytes) {
    bytes_ += bytes;
    if (sink_ == nullptr || !ok_) return;
    if (bytes >= kBuffer) {
      Flush();
      ok_ = ok_ && (*sink_)(data, bytes);
      return;
    }
    if (used_ + bytes > kBuffer) Flush();
    std::memcpy(buffer_.data() + used_, data, bytes);
    used_ += bytes;
  }

  void Flush() {
    if (sink_ != nullptr && ok_ && used_ != 0) ok_ = (*sink_)(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBuffer = std::size_t{1} << 16;

  template <typename T>
  void Number(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Raw(&value, sizeof value);
  }
  void Count(std::size_t n) { Number(static_cast<std::uint32_t>(n)); }
  void String(std::string_view text) {
    Count(text.size());
    Raw(text.data(), text.size());
  }
  template <typename T>
  void Array(const std::vector<T>& items) {
    Count(items.size());
    Raw(items.data(), items.size() * sizeof(T));
  }
  void Ref(const std::unordered_map<const void*, std::size_t>& index, const void* object) {
    const auto found = object == nullptr ? index.end() : index.find(object);
    Count(found == index.end() ? kNone : found->second);
  }

  void WriteMaterial(const Material& material) {
    Number(material.id);
    String(material.name);
    Number(material.color);
    Number<std::uint8_t>(material.texture != nullptr);
    if (material.texture == nullptr) return;
    const Texture& texture = *material.texture;
    const auto& file = texture.file.native();
    Count(file.size());
    Raw(file.data(), file.size() * sizeof(file[0]));
    Array(texture.encoded);
    String(texture.encodedType);
    Number(texture.texels.width);
    Number(texture.texels.height);
    Array(texture.texels.pixels);
    Number(texture.sScale);
    Number(texture.tScale);
  }

  void Element(const DrawingElement& element) {
    Number(element.id);
    Ref(materialIndex_, element.material);
    Number<std::uint8_t>(element.hidden);
  }

  void Side(const FaceSide& side) {
    Ref(materialIndex_, side.material);
    Number<std::uint8_t>(side.affine);
    Array(side.stq);
  }

  // Instances and faces, then the groups, each followed by its own entities: depth first, with a
  // stack of our own, since groups may nest as deep as the file made them.
  void WriteBody(const Entities& top) {
    std::vector<std::pair<const Entities*, std::size_t>> stack;
    WriteLeaves(top);
    stack.emplace_back(&top, 0);
    while (!stack.empty()) {
      auto& [entities, next] = stack.back();
      if (next == entities->groups.size()) {
        stack.pop_back();
        continue;
      }
      const Group& group = *entities->groups[next++];
      Element(group);
      Number(group.transform);
      WriteLeaves(group.entities);
      stack.emplace_back(&group.entities, 0);
    }
  }

  void WriteLeaves(const Entities& entities) {
    Count(entities.instances.size());
    for (const ComponentInstance* instance : entities.instances) {
      Element(*instance);
      Ref(definitionIndex_, instance->definition);
      Number(instance->transform);
    }
    Count(entities.faces.size());
    for (const Face* face : entities.faces) {
      Element(*face);
      Array(face->outer);
      Count(face->holes.size());
      for (const auto& hole : face->holes) Array(hole);
      Array(face->vertexNormals);
      Side(face->front);
      Side(face->back);
      Number<std::uint8_t>(face->backStqIsFront);
    }
    Count(entities.groups.size());
  }

  const HandbackSink* sink_;
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(sink_ != nullptr ? kBuffer : 0);
  std::size_t used_ = 0;
  std::uint64_t bytes_ = 0;
  bool ok_ = true;
  std::unordered_map<const void*, std::size_t> materialIndex_;
  std::unordered_map<const void*, std::size_t> definitionIndex_;
};

// A damaged hand-back: the message names what was wrong where the reading stopped.
struct Damaged {
  const char* what;
};

class Reader {
 public:
  Reader(const HandbackSource& source, std::uint64_t bytes) : source_(source), left_(bytes), unread_(bytes) {}

  std::unique_ptr<Scene> Read() {
    scene_ = std::make_unique<Scene>();
    scene_->version = Number<std::int32_t>();
    const std::uint32_t materials = Count(kMinMaterial, "material count");
    for (std::uint32_t i = 0; i < materials; ++i) ReadMaterial(*scene_->AddMaterial());
    const std::uint32_t standIns = Count(kMinString, "stand-in count");
    for (std::uint32_t i = 0; i < standIns; ++i) scene_->textureStandIns.push_back(String());
    const std::uint32_t definitions = Count(kMinString + kMinBody, "definition count");
    for (std::uint32_t i = 0; i < definitions; ++i) scene_->AddDefinition()->name = String();
    for (const auto& definition : scene_->definitions) ReadBody(definition->entities);
    ReadBody(scene_->root);
    if (left_ != 0) throw Damaged{"bytes follow the scene"};
    // Walking a definition that places itself would never end.
    if (HasDefinitionCycle(*scene_)) throw Damaged{"a definition places itself"};
    return std::move(scene_);
  }

 private:
  // Reads through a buffer of our own: most fields are a few bytes.
  void Raw(void* data, std::size_t bytes) {
    if (bytes > left_) throw Damaged{"it ends early"};
    left_ -= bytes;
    auto* out = static_cast<unsigned char*>(data);
    while (bytes > 0) {
      if (next_ == end_) {
        // Large arrays go straight to their place.
        if (bytes >= buffer_.size()) {
          const std::size_t n = Pull(out, bytes);
          out += n;
          bytes -= n;
          continue;
        }
        next_ = 0;
        end_ = Pull(buffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), unread_)));
      }
      const std::size_t n = std::min(bytes, end_ - next_);
      std::memcpy(out, buffer_.data() + next_, n);
      next_ += n;
      out += n;
      bytes -= n;
    }
  }

  // Never asks for bytes past the scene's end: what follows it is the caller's.
  std::size_t Pull(unsigned char* data, std::size_t bytes) {
    const std::size_t n = source_(data, bytes);
    if (n == 0 || n > bytes) throw Damaged{"it ends early"};
    unread_ -= n;
    return n;
  }

  template <typename T>
  T Number() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    Raw(&value, sizeof value);
    return value;
  }

  // A count of items that take at least `itemBytes` each: never more than the bytes left hold.
  std::uint32_t Count(std::size_t itemBytes, const char* what) {
    const auto n = Number<std::uint32_t>();
    if (itemBytes != 0 && n > left_ / itemBytes) throw Damaged{what};
    return n;
  }

  std::string String() {
    std::string text(Count(1, "text length"), '\0');
    Raw(text.data(), text.size());
    return text;
  }

  template <typename T>
  void Array(std::vector<T>& items, const char* what) {
    items.resize(Count(sizeof(T), what));
    Raw(items.data(), items.size() * sizeof(T));
  }

  template <typename T>
  T* Ref(const std::vector<std::unique_ptr<T>>& list, const char* what) {
    const std::uint32_t n = Number<std::uint32_t>();
    if (n == kNone) return nullptr;
    if (n > list.size()) throw Damaged{what};
    return list[n - 1].get();
  }

  void ReadMaterial(Material& material) {
    material.id = Number<std::int32_t>();
    material.name = String();
    material.color = Number<SUColor>();
    if (Number<std::uint8_t>() == 0) return;
    auto texture = std::make_unique<Texture>();
    std::filesystem::path::string_type file(Count(sizeof(std::filesystem::path::value_type), "file name length"), 0);
    Raw(file.data(), file.size() * sizeof(file[0]));
    texture->file = std::move(file);
    Array(texture->encoded, "image length");
    texture->encodedType = String();
    texture->texels.width = Number<int>();
    texture->texels.height = Number<int>();
    Array(texture->texels.pixels, "pixel count");
    // Embedded texels are exactly their pixels, or none where they are over the size limit.
    const RgbImage& texels = texture->texels;
    const bool overLimit = texels.width > talvorin::limits::kMaxImageSide || texels.height > talvorin::limits::kMaxImageSide;
    if (texels.width < 0 || (texels.width > 0 && (texels.height <= 0 || (overLimit ? !texels.pixels.empty()
                                                  : texels.pixels.size() != std::size_t{3} * texels.width * texels.height)))) {
      throw Damaged{"texels that are not their image's size"};
    }
    texture->sScale = Number<double>();
    texture->tScale = Number<double>();
    material.texture = std::move(texture);
  }

  void Element(DrawingElement& element) {
    element.id = Number<std::int32_t>();
    element.material = Ref(scene_->materials, "material reference");
    element.hidden = Number<std::uint8_t>() != 0;
  }

  void Side(FaceSide& side) {
    side.material = Ref(scene_->materials, "material reference");
    side.affine = Number<std::uint8_t>() != 0;
    Array(side.stq, "texture coordinate count");
  }

  // Depth first with a stack of our own, as written: each entry is a list of entities and the
  // number of its groups still to read.
  void ReadBody(Entities& top) {
    std::vector<std::pair<Entities*, std::uint32_t>> stack;
    stack.emplace_back(&top, ReadLeaves(top));
    while (!stack.empty()) {
      auto& [entities, groupsLeft] = stack.back();
      if (groupsLeft == 0) {
        stack.pop_back();
        continue;
      }
      --groupsLeft;
      Group* group = scene_->AddGroup(*entities);
      Element(*group);
      group->transform = Number<SUTransformation>();
      const std::uint32_t groups = ReadLeaves(group->entities);
      stack.emplace_back(&group->entities, groups);
    }
  }

  std::uint32_t ReadLeaves(Entities& entities) {
    const std::uint32_t instances = Count(kMinInstance, "instance count");
    for (std::uint32_t i = 0; i < instances; ++i) {
      ComponentInstance* instance = scene_->AddInstance(entities);
      Element(*instance);
      instance->definition = Ref(scene_->definitions, "definition reference");
      if (instance->definition == nullptr) throw Damaged{"an instance of no definition"};
      instance->transform = Number<SUTransformation>();
    }
    const std::uint32_t faces = Count(kMinFace, "face count");
    for (std::uint32_t i = 0; i < faces; ++i) {
      Face* face = scene_->AddFace(entities);
      Element(*face);
      Array(face->outer, "corner count");
      face->holes.resize(Count(kMinPoints, "hole count"));
      for (auto& hole : face->holes) Array(hole, "corner count");
      Array(face->vertexNormals, "normal count");
      Side(face->front);
      Side(face->back);
      face->backStqIsFront = Number<std::uint8_t>() != 0;
      // What the C API hands out per loop vertex has one value for each, or none.
      const std::size_t corners = face->VertexCount();
      for (const std::size_t n : {face->vertexNormals.size(), face->front.stq.size(), face->back.stq.size()}) {
        if (n != 0 && n != corners) throw Damaged{"a face's values do not match its corners"};
      }
    }
    return Count(kMinGroup, "group count");
  }

  const HandbackSource& source_;
  std::uint64_t left_;    // the scene's bytes not yet taken
  std::uint64_t unread_;  // of those, the ones not yet pulled from the source
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(std::size_t{1} << 16);
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::unique_ptr<Scene> scene_;
};

}  // namespace

std::uint64_t SceneHandbackBytes(const Scene& scene) {
  Writer counter(nullptr);
  (void)counter.Write(scene);
  return kHeaderBytes + counter.Bytes();
}

bool WriteSceneHandback(const Scene& scene, const HandbackSink& sink) {
  const std::uint64_t bytes = SceneHandbackBytes(scene) - kHeaderBytes;
  unsigned char header[kHeaderBytes];
  std::memcpy(header, kMagic, sizeof kMagic);
  std::memcpy(header + sizeof kMagic, &kFormatVersion, 4);
  std::memcpy(header + sizeof kMagic + 4, &bytes, 8);
  if (!sink(header, sizeof header)) return false;
  Writer writer(&sink);
  return writer.Write(scene);
}

SceneHandbackRead ReadSceneHandback(const HandbackSource& source) {
  SceneHandbackRead result;
  unsigned char header[kHeaderBytes];
  for (std::size_t got = 0; got < sizeof header;) {
    const std::size_t n = source(header + got, sizeof header - got);
    if (n == 0 || n > sizeof header - got) {
      result.why = "it ends early";
      return result;
    }
    got += n;
  }
  std::uint32_t version;
  std::uint64_t bytes;
  std::memcpy(&version, header + sizeof kMagic, 4);
  std::memcpy(&bytes, header + sizeof kMagic + 4, 8);
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || version != kFormatVersion) {
    result.why = "it is not a scene of this program's version";
    return result;
  }
  try {
    result.scene = Reader(source, bytes).Read();
  } catch (const Damaged& damaged) {
    result.why = damaged.what;
  }
  return result;
}

}  // namespace substitute
