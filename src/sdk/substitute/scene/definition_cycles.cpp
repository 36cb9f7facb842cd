/*
 * Looks for a chain of placements that leads from a definition back to itself. The scene is first
 * reduced to a graph of indices, in which groups vanish and each definition lists the definitions
 * placed below it; a depth-first search then runs on that graph. Both walks keep their own stack,
 * so deep nesting costs no recursion.
 */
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
  std::unordered_map<const Definition*, std::uint32_t> indexOf;
  for (const auto& definition : scene.definitions) {
    // The size is read before the insertion, so each key gets its position in `scene.definitions`,
    // the number `placed` is indexed by.
    indexOf.emplace(definition.get(), static_cast<std::uint32_t>(indexOf.size()));
  }
  std::vector<std::vector<std::uint32_t>> placed(scene.definitions.size());
  std::vector<const Definition*> children;
  for (std::size_t d = 0; d < scene.definitions.size(); ++d) {
    children.clear();
    CollectPlaced(scene.definitions[d]->entities, children);
    // A definition outside the scene's list places nothing the search could come back through.
    for (const Definition* child : children) {
      if (const auto found = indexOf.find(child); found != indexOf.end()) placed[d].push_back(found->second);
    }
  }
  return HasPlacementCycle(placed);
}

// Every child must be below `placed.size()`, as it indexes `marks` unchecked.
bool HasPlacementCycle(const std::vector<std::vector<std::uint32_t>>& placed) {
  // Depth-first search with an explicit stack: unvisited, on the path, done.
  enum class Mark : std::uint8_t { Unvisited, OnPath, Done };
  std::vector<Mark> marks(placed.size(), Mark::Unvisited);
  struct Frame {
    std::uint32_t node;
    std::size_t next;
  };
  for (std::uint32_t start = 0; start < placed.size(); ++start) {
    if (marks[start] != Mark::Unvisited) continue;
    std::vector<Frame> stack{{start, 0}};
    marks[start] = Mark::OnPath;
    while (!stack.empty()) {
      // `top` refers into `stack`, and the push_back below may move the frames, so it must not be
      // used after that push.
      Frame& top = stack.back();
      const std::vector<std::uint32_t>& children = placed[top.node];
      if (top.next == children.size()) {
        marks[top.node] = Mark::Done;
        stack.pop_back();
        continue;
      }
      const std::uint32_t child = children[top.next++];
      // With {{1}, {0}}, 0 is still on the path when 1 lists it: a cycle. With {{1, 2}, {2}, {}},
      // 2 is Done when 0 reaches it again, so being placed twice is no cycle.
      if (marks[child] == Mark::OnPath) return true;
      if (marks[child] == Mark::Unvisited) {
        marks[child] = Mark::OnPath;
        stack.push_back({child, 0});
      }
    }
  }
  return false;
}

}  // namespace substitute
