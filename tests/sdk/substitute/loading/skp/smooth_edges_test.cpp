// Shading along smooth edges at a vertex that any number of faces share: a file can make every one
// of hundreds of thousands of faces refer back to one loop of smooth edges.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "sdk/substitute/loading/skp/smooth_edges.h"

namespace substitute {
namespace {

// Triangles on the three vertices 1, 2, 3 and the three smooth edges between them, all but the
// last facing up: the corners around each vertex are one surface, shaded by their mean. Bounded in processor time, so that a busy machine does not fail it: a search among the corners
// at a vertex for each of its faces took minutes here.
TEST(SmoothEdges, FacesWithoutNumberAroundOneVertexCostTheirNumber) {
  constexpr std::size_t kFaces = 100000;
  std::vector<Face> made(kFaces);
  std::vector<FaceCorners> faces(kFaces);
  for (std::size_t f = 0; f < kFaces; ++f) {
    faces[f].face = &made[f];
    faces[f].normal = f + 1 == kFaces ? SUVector3D{1, 0, 0} : SUVector3D{0, 0, 1};
    faces[f].vertices = {1, 2, 3};
    faces[f].edges = {12, 23, 31};
  }
  const std::unordered_map<std::uint64_t, SmoothEdge> smooth{{12, {1, 2}}, {23, {2, 3}}, {31, {3, 1}}};
  const std::clock_t start = std::clock();
  ShadeSmoothEdges(faces, smooth);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_LT(seconds, 5.0) << "processor seconds for " << kFaces << " faces around one vertex";
  // Every corner is one surface with every other at its vertex: the mean of 99 999 normals up and
  // one along x.
  const double z = kFaces - 1.0;
  const double length = std::sqrt(z * z + 1.0);
  for (const std::size_t f : {std::size_t{0}, kFaces - 1}) {
    ASSERT_EQ(made[f].vertexNormals.size(), 3u) << f;
    for (const SUVector3D& n : made[f].vertexNormals) {
      EXPECT_EQ(n.x, 1.0 / length);
      EXPECT_EQ(n.z, z / length);
    }
  }
}

}  // namespace
}  // namespace substitute
