/*
 * Creates scene objects and hooks them into the list they belong to. Instances, groups and faces
 * live in piles whose blocks stay put, materials and definitions behind a unique_ptr each, so a
 * returned pointer holds for as long as the scene does.
 */
#include "sdk/substitute/scene/scene.h"

namespace substitute {

SUTransformation IdentityTransform() {
  SUTransformation t{};
  t.values[0] = t.values[5] = t.values[10] = t.values[15] = 1.0;
  return t;
}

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
  into.instances.push_back(&instances.emplace_back());
  return into.instances.back();
}

Group* Scene::AddGroup(Entities& into) {
  into.groups.push_back(&groups.emplace_back());
  return into.groups.back();
}

Face* Scene::AddFace(Entities& into) {
  // The pile owns the face before the list points at it, so a failed push_back leaves an unlisted
  // face, not a leak.
  into.faces.push_back(&faces.emplace_back());
  return into.faces.back();
}

}  // namespace substitute
