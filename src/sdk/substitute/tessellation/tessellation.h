// A face cut into triangles, as the mesh helpers hand it out.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "sdk/su_types.h"

namespace substitute {

struct Face;

// A loop's points, wherever they are held.
using LoopPoints = std::span<const SUPoint3D>;

struct Tessellation {
  std::vector<SUPoint3D> vertices;   // the loop vertices in loop order: outer, then each hole
  std::vector<SUVector3D> normals;   // one unit normal per vertex: the file's own, else the face's
  std::vector<std::size_t> indices;  // three per triangle, counter-clockwise seen from the front
  std::vector<SUPoint3D> frontStq;   // one (s, t, q) per vertex
  std::vector<SUPoint3D> backStq;
};

// Newell's normal of a closed loop, not normalised.
SUVector3D NewellNormal(LoopPoints loop);

// Triangles over the loops (outer first, then holes), as indices into their concatenation, wound
// counter-clockwise about `normal`. A warped face is cut in its own plane where its outline
// crosses itself seen along the nearest axis, or folds onto a line there (the triangles would not
// add up to the loops' vector area), else in another coordinate plane that shows it whole; what
// clipping cannot cut even in its own plane (loops that cross themselves or each other) is covered
// by a fan of front-facing triangles, which may overlap, and a face folded in every plane by a
// front-facing fan over its outer loop: no area of the face is left open. Loops that go round the
// same places again and again, or holes that lie on each other, are given up on once they have
// cost some times what a face of as many corners does, and covered likewise. Rings of `indexFrom` vertices or more are searched
// through a spatial index, which gives the same triangles sooner; the tests compare the two.
// Holes are bridged through a grid once bridging them by walking the ring would cost `gridFrom`
// vertex visits or more (the vertex count times the hole count): the same bridges but where
// several are equally good.
constexpr std::size_t kIndexFrom = 64;
constexpr std::size_t kGridFrom = std::size_t{1} << 22;
std::vector<std::size_t> TriangulateLoops(const std::vector<LoopPoints>& loops, SUVector3D normal,
                                          std::size_t indexFrom = kIndexFrom, std::size_t gridFrom = kGridFrom);

// The face's tessellation, written over `into` (whose storage is reused).
void TessellateFace(const Face& face, Tessellation& into);
Tessellation TessellateFace(const Face& face);

}  // namespace substitute
