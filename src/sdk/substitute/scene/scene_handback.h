// A scene as bytes, for a reader that runs in a process of its own to hand the scene it reads
// back to the converter while it reads it. Both ends are the same program, so numbers keep the
// machine's own layout; the receiving end still trusts nothing, since the bytes may come from a
// reader that a hostile file took over: every count is checked against the bytes left, every
// reference must name an object already read, nesting costs no recursion, and a definition that
// places itself is refused.
//
// The bytes: "TLVSCENE" and the format's version, then chunks (a 32-bit length and that many
// bytes) of whole records, each an object in the order the loader made it, or the end: the
// scene is whole, or the loader refused the file after all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdk/substitute/scene/object_pile.h"
#include "sdk/substitute/scene/scene.h"
#include "sdk/substitute/scene/scene_sink.h"

namespace substitute {

// Writes `bytes` bytes somewhere; false when they could not be written.
using HandbackSink = std::function<bool(const void* data, std::size_t bytes)>;
// Reads up to `bytes` bytes into `data`: how many it read, 0 at the end of the input or on a failure.
using HandbackSource = std::function<std::size_t(void* data, std::size_t bytes)>;

// A loader's objects sent down `sink` as the loader makes them: each one when the next is asked
// for, a chunk at a time. Keeps only what later objects refer to (materials, definitions, groups).
class HandbackWriter final : public SceneSink {
 public:
  explicit HandbackWriter(HandbackSink sink);
  ~HandbackWriter() override;

  void SetVersion(int version) override;
  Material* AddMaterial() override;
  Definition* AddDefinition() override;
  ComponentInstance* AddInstance(Entities& into) override;
  Group* AddGroup(Entities& into) override;
  Face* AddFace(Entities& into) override;
  void AddTextureStandIn(std::string line) override;
  Entities& Root() override { return root_; }
  void Complete() override { (void)Finish(); }

  // Ends the hand-back with the scene whole (once: later calls only say how it went). False when
  // the sink failed, now or before.
  [[nodiscard]] bool Finish();
  // Ends it with the loader's refusal: the reader drops what was sent before. Nothing once ended.
  [[nodiscard]] bool Refuse(SUResult code, const std::string& why);

 private:
  enum class Pending { None, Material, Definition, Group, Instance, Face };
  void SendPending();
  void BeginRecord(char tag);
  void EndRecord();
  template <typename T>
  void Number(const T& value);
  void Count(std::size_t n);
  void Text(const std::string& text);
  template <typename List>  // a std::vector or LeanVector of plain values
  void Array(const List& items);
  std::uint32_t IndexOf(const Material* material);
  std::uint32_t Container(const Entities* into);
  void Element(const DrawingElement& element);
  void Side(const FaceSide& side);
  void Flush();

  HandbackSink sink_;
  bool ok_ = true;
  bool ended_ = false;
  std::vector<unsigned char> chunk_;
  std::vector<unsigned char> record_;
  Pending pending_ = Pending::None;
  const Entities* pendingInto_ = nullptr;
  Entities root_;
  std::vector<std::unique_ptr<Material>> materials_;
  std::unordered_map<const Material*, std::uint32_t> materialIndex_;
  const Material* lastMaterial_ = nullptr;
  std::uint32_t lastMaterialIndex_ = 0;
  std::vector<std::unique_ptr<Definition>> definitions_;
  std::unordered_map<const Definition*, std::uint32_t> definitionIndex_;
  ObjectPile<Group> groups_;
  Group* lastGroup_ = nullptr;
  std::unordered_map<const Entities*, std::uint32_t> containers_;
  const Entities* lastInto_ = nullptr;
  std::uint32_t lastIntoIndex_ = 0;
  ComponentInstance instance_;
  Face face_;
};

// What reading a hand-back gives: the scene, the loader's refusal, or why the bytes are not a
// hand-back (code stays SU_ERROR_NONE and scene null).
struct SceneHandbackRead {
  std::unique_ptr<Scene> scene;
  SUResult code = SU_ERROR_NONE;
  std::string why;
};

// Reads a hand-back to its end, and nothing after it (the sender has nothing more to say). Throws std::bad_alloc where the memory budget refuses the scene,
// as any loader does.
[[nodiscard]] SceneHandbackRead ReadSceneHandback(const HandbackSource& source);

// A whole scene as a hand-back (for the tests and the fuzz target). False when the sink failed.
[[nodiscard]] bool WriteSceneHandback(const Scene& scene, const HandbackSink& sink);

}  // namespace substitute
