#include "sdk/substitute/scene/definition_cycles.h"

#include <unordered_map>
#include <vector>

namespace substitute {
namespace {

// Definitions placed anywhere below `entities`, groups included.
void CollectPlaced(const Entities& entities, std::vector<const Definition*>& out) {
  std::vector<const Entities*> pending{&entities};
  while (!pending.empty()) {
    const Entities* e = pending.back();
    pending.pop_back();
    for (const ComponentInstance* instance : e->instances) out.push_back(instance->definition);
    for (const Group* group : e->groups) pending.push_back(&group->entities);
  }
}

}  // namespace

bool HasDefinitionCycle(const Scene& scene) {
  std::unordered_map<const Definition*, std::vector<const Definition*>> placed;
  for (const auto& definition : scene.definitions) CollectPlaced(definition->entities, placed[definition.get()]);

  // Depth-first search with an explicit stack: white (absent), grey (on the path), black (done).
  enum class Mark { Grey, Black };
  std::unordered_map<const Definition*, Mark> mark;
  struct Frame {
    const Definition* definition;
    std::size_t next;
  };
  for (const auto& start : scene.definitions) {
    if (mark.count(start.get()) != 0) continue;
    std::vector<Frame> stack{{start.get(), 0}};
    mark[start.get()] = Mark::Grey;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto& children = placed[top.definition];
      if (top.next == children.size()) {
        mark[top.definition] = Mark::Black;
        stack.pop_back();
        continue;
      }
      const Definition* child = children[top.next++];
      auto it = mark.find(child);
      if (it == mark.end()) {
        mark[child] = Mark::Grey;
        stack.push_back({child, 0});
      } else if (it->second == Mark::Grey) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace substitute
