/*
 * Creates scene objects so that the scene owns each one while an `Entities` list only points at
 * it. Every object sits behind its own unique_ptr, so growth of the owning vectors moves the
 * pointers and not the objects, and the addresses returned stay good.
 */
#include "sdk/substitute/scene.h"

namespace substitute {

SUTransformation IdentityTransform() {
  SUTransformation t{};
  t.values[0] = t.values[5] = t.values[10] = t.values[15] = 1.0;
  return t;
}

// Outer corners plus those of all holes: a square with one triangular hole gives 4 + 3 = 7.
std::size_t Face::VertexCount() const {
  std::size_t n = outer.size();
  for (const auto& hole : holes) n += hole.size();
  return n;
}

Material* Scene::AddMaterial() {
  materials.push_back(std::make_unique<Material>());
  return materials.back().get();
}

Definition* Scene::AddDefinition() {
  definitions.push_back(std::make_unique<Definition>());
  return definitions.back().get();
}

ComponentInstance* Scene::AddInstance(Entities& into) {
  instances.push_back(std::make_unique<ComponentInstance>());
  into.instances.push_back(instances.back().get());
  return instances.back().get();
}

Group* Scene::AddGroup(Entities& into) {
  groups.push_back(std::make_unique<Group>());
  into.groups.push_back(groups.back().get());
  return groups.back().get();
}

Face* Scene::AddFace(Entities& into) {
  faces.push_back(std::make_unique<Face>());
  into.faces.push_back(faces.back().get());
  return faces.back().get();
}

}  // namespace substitute
