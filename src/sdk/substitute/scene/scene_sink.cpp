/*
 * Makes a finished scene again through a SceneSink, as if a loader were producing it. Materials
 * and empty definitions come first and are entered in maps from original to copy; the contents of
 * the definitions and then the top level follow, with their pointers translated through those
 * maps. Each object is filled before the sink is asked for another, because a sink may send it or
 * use it again at that point.
 */
#include "sdk/substitute/scene/scene_sink.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace substitute {
namespace {

class Replay {
 public:
  Replay(const Scene& scene, SceneSink& sink) : scene_(scene), sink_(sink) {}

  void Run() {
    sink_.SetVersion(scene_.version);
    for (const auto& material : scene_.materials) {
      Material* copy = sink_.AddMaterial();
      copy->id = material->id;
      copy->name = material->name;
      copy->color = material->color;
      if (material->texture != nullptr) {
        copy->texture = std::make_unique<Texture>();
        copy->texture->file = material->texture->file;
        copy->texture->encoded = material->texture->encoded;
        copy->texture->encodedType = material->texture->encodedType;
        copy->texture->heldName = material->texture->heldName;
        copy->texture->unsized = material->texture->unsized;
        copy->texture->texels = material->texture->texels;
        copy->texture->sScale = material->texture->sScale;
        copy->texture->tScale = material->texture->tScale;
      }
      materials_[material.get()] = copy;
    }
    for (const std::string& line : scene_.textureStandIns) sink_.AddTextureStandIn(line);
    // The definitions are made empty before any is filled, since the first may hold an instance of
    // the second, whose copy must already exist.
    for (const auto& definition : scene_.definitions) {
      Definition* copy = sink_.AddDefinition();
      copy->name = definition->name;
      definitions_[definition.get()] = copy;
    }
    for (const auto& definition : scene_.definitions) Entities(definition->entities, definitions_[definition.get()]->entities);
    Entities(scene_.root, sink_.Root());
  }

 private:
  // Null stays null; a material that is not in the scene's own list makes at() throw
  // std::out_of_range.
  Material* Same(const Material* material) const { return material == nullptr ? nullptr : materials_.at(material); }

  void Element(const DrawingElement& from, DrawingElement& to) const {
    to.id = from.id;
    to.material = Same(from.material);
    to.hidden = from.hidden;
  }

  // Depth first with a stack of our own: groups may nest as deep as a file made them.
  void Entities(const substitute::Entities& top, substitute::Entities& into) {
    std::vector<std::pair<const substitute::Entities*, substitute::Entities*>> stack{{&top, &into}};
    while (!stack.empty()) {
      // Copied out by value, since pop_back ends the life of the pair on the stack.
      const auto [from, to] = stack.back();
      stack.pop_back();
      for (const ComponentInstance* instance : from->instances) {
        ComponentInstance* copy = sink_.AddInstance(*to);
        Element(*instance, *copy);
        copy->definition = definitions_.at(instance->definition);
        copy->transform = instance->transform;
      }
      for (const Face* face : from->faces) {
        Face* copy = sink_.AddFace(*to);
        Element(*face, *copy);
        copy->outer = face->outer;
        copy->holes = face->holes;
        copy->vertexNormals = face->vertexNormals;
        copy->front = FaceSide{Same(face->front.material), face->front.affine, face->front.stq};
        copy->back = FaceSide{Same(face->back.material), face->back.affine, face->back.stq};
        copy->backStqIsFront = face->backStqIsFront;
      }
      // Pushed in reverse, so that they are taken in order.
      std::vector<std::pair<const substitute::Entities*, substitute::Entities*>> groups;
      for (const Group* group : from->groups) {
        Group* copy = sink_.AddGroup(*to);
        Element(*group, *copy);
        copy->transform = group->transform;
        // The copy's entities are filled later, after other objects have been made, so a sink must
        // keep its groups in place, unlike its instances and faces.
        groups.emplace_back(&group->entities, &copy->entities);
      }
      // With groups A and B, A ends up on top, and the groups inside A are taken before B.
      stack.insert(stack.end(), groups.rbegin(), groups.rend());
    }
  }

  const Scene& scene_;
  SceneSink& sink_;
  std::unordered_map<const Material*, Material*> materials_;
  std::unordered_map<const Definition*, Definition*> definitions_;
};

}  // namespace

void ReplayScene(const Scene& scene, SceneSink& sink) { Replay(scene, sink).Run(); }

}  // namespace substitute
