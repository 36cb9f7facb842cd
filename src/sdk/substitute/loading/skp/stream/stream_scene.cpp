#include "sdk/substitute/loading/skp/stream/stream_scene.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/text/text.h"
#include "sdk/substitute/loading/skp/skp_transform.h"
#include "sdk/substitute/loading/skp/smooth_edges.h"
#include "sdk/substitute/scene/definition_cycles.h"

namespace substitute {
namespace {

class SceneMaker {
 public:
  SceneMaker(const StreamModel& model, Scene& scene) : model_(model), scene_(scene) {}

  std::string why;

  bool Make() {
    for (const StreamMaterial& stream : model_.materials) {
      Material* material = scene_.AddMaterial();
      // Ids in the order made: texture files are named by material, and 0 would be no material.
      material->id = static_cast<std::int32_t>(scene_.materials.size());
      material->name = stream.name;
      material->color = stream.color;
      if (stream.textured && !stream.image.empty() && stream.width > 0 && stream.height > 0) {
        auto texture = std::make_unique<Texture>();
        texture->encoded.assign(stream.image.begin(), stream.image.end());
        // The image pipeline tells the image's type by its bytes; the name counts where they cannot.
        texture->encodedType = talvorin::LowerNameSuffix(stream.imageName);
        texture->sScale = 1.0 / stream.width;
        texture->tScale = 1.0 / stream.height;
        material->texture = std::move(texture);
      } else if (stream.textured) {
        // Textured, but the image it holds has no bytes, or the model gives it no size to lay it
        // out by (zero, below zero, not a number): its faces go untextured, and the texture is
        // listed as not written, with which, under the name the model gives its image.
        auto texture = std::make_unique<Texture>();
        texture->heldName = stream.imageName.empty() ? stream.name : stream.imageName;
        texture->unsized = !stream.image.empty();
        material->texture = std::move(texture);
      }
      byNumber_.emplace(stream.number, material);
    }
    definitions_.reserve(model_.definitions.size());
    for (const StreamDefinition& stream : model_.definitions) {
      Definition* definition = scene_.AddDefinition();
      definition->name = stream.name;
      definitions_.push_back(definition);
    }
    for (std::size_t d = 0; d < model_.definitions.size(); ++d) {
      if (!Fill(model_.definitions[d].entities, definitions_[d]->entities)) return false;
    }
    if (!Fill(model_.root, scene_.root)) return false;
    // A group holds its definition's entities as its own (the same faces, listed again), once all
    // are read.
    for (const auto& [group, definition] : groups_) group->entities = definitions_[definition]->entities;
    return true;
  }

 private:
  bool Fail(const char* what) {
    why = std::string("its model refers to what is not there (") + what + ")";
    return false;
  }

  bool MaterialOf(std::uint32_t number, Material*& material) {
    if (number == 0) return true;
    const auto found = byNumber_.find(number);
    if (found == byNumber_.end()) return Fail("a material");
    material = found->second;
    return true;
  }

  bool Fill(const StreamEntities& stream, Entities& into) {
    std::vector<FaceCorners> corners;
    std::unordered_map<std::uint64_t, SmoothEdge> smoothEdges;
    for (const std::uint32_t f : stream.faces) {
      const StreamFace& source = model_.faces[f];
      Face* face = scene_.AddFace(into);
      face->hidden = source.hidden;
      if (!MaterialOf(source.material, face->front.material) || !MaterialOf(source.backMaterial, face->back.material)) {
        return false;
      }
      // A side painted with its own material shows it; one without shows what the face inherits.
      face->front.affine = face->front.material != nullptr;
      face->back.affine = face->back.material != nullptr;
      FaceCorners& corner = corners.emplace_back();
      corner.face = face;
      corner.normal = {source.normal[0], source.normal[1], source.normal[2]};
      bool outer = true;
      for (const std::uint32_t l : source.loops) {
        CompactVector<SUPoint3D>& points = outer ? face->outer : face->holes.emplace_back();
        outer = false;
        for (const std::uint32_t u : model_.loops[l].uses) {
          const StreamEdgeUse& use = model_.edgeUses[u];
          const StreamEdge& edge = model_.edges[use.edge];
          // A loop leaves each edge's end that comes first in its direction.
          const std::uint32_t vertex = use.reversed ? edge.end : edge.start;
          points.push_back(model_.vertices[vertex]);
          corner.vertices.push_back(vertex);
          corner.edges.push_back(use.edge);
          if (edge.smooth) smoothEdges.emplace(use.edge, SmoothEdge{edge.start, edge.end});
        }
        if (points.size() < 3) {
          why = "its model has a face's loop of fewer than three edges";
          return false;
        }
      }
      ProjectTextures(*face, corner.normal, source.frontPosition, source.backPosition);
    }
    ShadeSmoothEdges(corners, smoothEdges);
    for (const std::uint32_t i : stream.instances) {
      const StreamInstance& source = model_.instances[i];
      const std::optional<SUTransformation> transform = SkpTransform(source.transform);
      if (!transform) {
        why = "its model has a component instance whose transformation is not finite or has a scale of 0";
        return false;
      }
      if (source.group) {
        Group* group = scene_.AddGroup(into);
        group->transform = *transform;
        group->hidden = source.hidden;
        if (!MaterialOf(source.material, group->material)) return false;
        groups_.emplace_back(group, source.definition);
        continue;
      }
      ComponentInstance* instance = scene_.AddInstance(into);
      instance->definition = definitions_[source.definition];
      instance->transform = *transform;
      instance->hidden = source.hidden;
      if (!MaterialOf(source.material, instance->material)) return false;
    }
    return true;
  }

  const StreamModel& model_;
  Scene& scene_;
  std::unordered_map<std::uint32_t, Material*> byNumber_;
  std::vector<Definition*> definitions_;
  std::vector<std::pair<Group*, std::uint32_t>> groups_;  // each group and the definition of its entities
};

}  // namespace

bool PlacesItself(const StreamModel& model) {
  std::vector<std::vector<std::uint32_t>> placed(model.definitions.size());
  for (std::size_t d = 0; d < model.definitions.size(); ++d) {
    for (const std::uint32_t i : model.definitions[d].entities.instances) placed[d].push_back(model.instances[i].definition);
  }
  return HasPlacementCycle(placed);
}

bool MakeStreamScene(const StreamModel& model, Scene& scene, std::string& why) {
  SceneMaker maker(model, scene);
  if (maker.Make()) return true;
  why = std::move(maker.why);
  return false;
}

}  // namespace substitute
