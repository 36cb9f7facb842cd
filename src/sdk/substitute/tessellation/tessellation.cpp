/*
 * Turns a face's loops into the vertices, triangle indices, normals and texture coordinates of a
 * Tessellation. The outer loop's Newell normal, made unit length, steers the triangulation, fills
 * in for missing vertex normals and sets the plane for projected texture coordinates. Vertices run
 * outer loop first, then each hole, and the other arrays follow that order.
 */
#include <cmath>

#include "sdk/substitute/scene/scene.h"
#include "sdk/substitute/tessellation/tessellation.h"

namespace substitute {
namespace {

SUVector3D Cross(SUVector3D a, SUVector3D b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

SUVector3D Unit(SUVector3D v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negation so that a NaN length is caught too. A zero vector is the callers' sign
  // for "no direction".
  if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
  return {v.x / length, v.y / length, v.z / length};
}

double Dot(SUPoint3D p, SUVector3D v) { return p.x * v.x + p.y * v.y + p.z * v.z; }

// Texture coordinates for a side that has none of its own: the vertex projected onto two axes
// of the face's plane, in model units.
void PlanarStq(const std::vector<SUPoint3D>& vertices, SUVector3D normal, std::vector<SUPoint3D>& stq) {
  // The helper axis must not be near parallel to the normal, or the cross product would shrink
  // towards zero. A normal of (0, 0, 1) takes the Y helper, giving s = (1, 0, 0) and t = (0, 1,
  // 0).
  const SUVector3D helper = std::fabs(normal.z) < 0.9 ? SUVector3D{0, 0, 1} : SUVector3D{0, 1, 0};
  const SUVector3D s = Unit(Cross(helper, normal));
  const SUVector3D t = Cross(normal, s);
  stq.resize(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) stq[i] = {Dot(vertices[i], s), Dot(vertices[i], t), 1.0};
}

}  // namespace

SUVector3D NewellNormal(LoopPoints loop) {
  SUVector3D n{0, 0, 0};
  // j trails i by one, starting at the last point, so the closing edge is counted. For an empty
  // loop j wraps round, but the body never runs. A counter-clockwise unit square in XY sums to (0,
  // 0, 2), twice its area.
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const SUPoint3D& a = loop[j];
    const SUPoint3D& b = loop[i];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

void TessellateFace(const Face& face, Tessellation& t) {
  t.vertices.assign(face.outer.begin(), face.outer.end());
  for (const auto& hole : face.holes) t.vertices.insert(t.vertices.end(), hole.begin(), hole.end());
  SUVector3D normal = face.outer.empty() ? SUVector3D{0, 0, 0} : Unit(NewellNormal(face.outer));
  // Cleared first because `t` may still hold another face's triangles, and a face with no plane
  // takes neither branch below.
  t.indices.clear();
  if (face.outer.size() == 3 && face.holes.empty()) {
    t.indices.assign({0, 1, 2});  // a triangle is its own tessellation, however thin
  } else if (normal.x != 0 || normal.y != 0 || normal.z != 0) {
    std::vector<LoopPoints> loops{LoopPoints(face.outer.data(), face.outer.size())};
    for (const auto& hole : face.holes) loops.emplace_back(hole.data(), hole.size());
    t.indices = TriangulateLoops(loops, normal);
  }
  if (normal.x == 0 && normal.y == 0 && normal.z == 0) normal = {0, 0, 1};  // a degenerate loop has no plane
  t.normals.assign(t.vertices.size(), normal);
  // Vertex normals are matched by position, so a list of any other length is ignored whole.
  if (face.vertexNormals.size() == t.vertices.size()) {
    // A normal the file gives as zero or not finite has no direction: the face's stands in.
    for (std::size_t i = 0; i < t.normals.size(); ++i) {
      const SUVector3D own = Unit(face.vertexNormals[i]);
      if (own.x != 0 || own.y != 0 || own.z != 0) t.normals[i] = own;
    }
  }
  if (face.front.stq.empty()) {
    PlanarStq(t.vertices, normal, t.frontStq);
  } else {
    t.frontStq.assign(face.front.stq.begin(), face.front.stq.end());
  }
  // Copied from the finished front coordinates, so projected ones are shared as well.
  if (face.backStqIsFront) {
    t.backStq.assign(t.frontStq.begin(), t.frontStq.end());
  } else if (face.back.stq.empty()) {
    PlanarStq(t.vertices, normal, t.backStq);
  } else {
    t.backStq.assign(face.back.stq.begin(), face.back.stq.end());
  }
}

Tessellation TessellateFace(const Face& face) {
  Tessellation t;
  TessellateFace(face, t);
  return t;
}

}  // namespace substitute
