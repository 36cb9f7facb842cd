// The normals of faces that meet at smooth edges, as SketchUp shades them: at each corner, the
// mean of the normals of the faces joined around its vertex through smooth edges.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sdk/substitute/scene/scene.h"

namespace substitute {

// A face's corners as the file gives them: at each corner the vertex and the edge the loop leaves
// it by, outer loop first.
struct FaceCorners {
  Face* face = nullptr;
  SUVector3D normal{};  // the face's own
  std::vector<std::uint64_t> vertices;
  std::vector<std::uint64_t> edges;
};

struct SmoothEdge {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Gives each face with a corner on a smooth edge (by id in `smoothEdges`) its corners' normals;
// the other faces keep none of their own (every corner has the face's normal).
void ShadeSmoothEdges(const std::vector<FaceCorners>& faces,
                      const std::unordered_map<std::uint64_t, SmoothEdge>& smoothEdges);

}  // namespace substitute
