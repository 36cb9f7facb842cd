// Where a loader puts the objects it reads, in the order it makes them: into a scene in memory
// (SceneBuilder), or straight into the hand-back of a reader's own process (scene_handback.h),
// which sends each object as soon as the next one is asked for. So an object returned is the
// loader's to fill until it asks for the next; only materials, definitions and groups may be
// referred to after that (by faces and instances, and as the place that later objects go into).
#pragma once

#include <string>

#include "sdk/substitute/scene/scene.h"

namespace substitute {

class SceneSink {
 public:
  virtual ~SceneSink() = default;
  virtual void SetVersion(int version) = 0;
  virtual Material* AddMaterial() = 0;
  virtual Definition* AddDefinition() = 0;
  virtual ComponentInstance* AddInstance(Entities& into) = 0;
  virtual Group* AddGroup(Entities& into) = 0;
  virtual Face* AddFace(Entities& into) = 0;
  virtual void AddTextureStandIn(std::string line) = 0;
  // The scene's top level, for the first objects.
  virtual Entities& Root() = 0;
  // The scene is whole: a sink that sends it may send its end now, before the loader frees what
  // it read the file into.
  virtual void Complete() {}
};

// Puts the objects into a scene in memory.
class SceneBuilder final : public SceneSink {
 public:
  explicit SceneBuilder(Scene& scene) : scene_(scene) {}
  void SetVersion(int version) override { scene_.version = version; }
  Material* AddMaterial() override { return scene_.AddMaterial(); }
  Definition* AddDefinition() override { return scene_.AddDefinition(); }
  ComponentInstance* AddInstance(Entities& into) override { return scene_.AddInstance(into); }
  Group* AddGroup(Entities& into) override { return scene_.AddGroup(into); }
  Face* AddFace(Entities& into) override { return scene_.AddFace(into); }
  void AddTextureStandIn(std::string line) override { scene_.textureStandIns.push_back(std::move(line)); }
  Entities& Root() override { return scene_.root; }

 private:
  Scene& scene_;
};

// Puts a whole scene's objects into `sink`, each list in its order.
void ReplayScene(const Scene& scene, SceneSink& sink);

}  // namespace substitute
