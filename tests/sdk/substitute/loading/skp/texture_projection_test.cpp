// Where SketchUp files' textures fall on a face: SketchUp's default projection onto the face's
// plane, a positioned texture's own mapping, and the scale of the side's own texture.
#include <gtest/gtest.h>

#include <memory>

#include "sdk/substitute/loading/skp/texture_projection.h"

namespace talvorin {
namespace {

struct Stq {
  double s, t, q;
};

// A face of three corners (enough for the projection).
substitute::Face Square(std::vector<SUPoint3D> corners) {
  substitute::Face face;
  face.outer = std::move(corners);
  return face;
}

void ExpectStq(const substitute::CompactVector<SUPoint3D>& got, const std::vector<Stq>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].x, expected[i].s) << i;
    EXPECT_EQ(got[i].y, expected[i].t) << i;
    EXPECT_EQ(got[i].z, expected[i].q) << i;
  }
}

// The default projection, in inches where the side has no texture of its own: the plane's x axis
// is horizontal (z × n), its y axis n × x; a level face takes the model's x, and y or -y by the
// side it faces. Both sides alike share one set of coordinates.
TEST(TextureProjection, ProjectsOntoTheFacesPlane) {
  struct Case {
    const char* name;
    SUVector3D normal;
    std::vector<SUPoint3D> corners;
    std::vector<Stq> expected;
  };
  const std::vector<Case> cases = {
      {"facing up", {0, 0, 1}, {{0, 0, 3}, {10, 0, 3}, {10, 10, 3}}, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}},
      {"facing down", {0, 0, -2}, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}}, {{0, 0, 1}, {0, -10, 1}, {10, -10, 1}}},
      // x = z × (0, -1, 0) = (1, 0, 0); y = n × x = (0, 0, 1).
      {"facing -y", {0, -1, 0}, {{0, 5, 0}, {10, 5, 0}, {10, 5, 10}}, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}},
      // x = z × (1, 0, 0) = (0, 1, 0); y = n × x = (0, 0, 1).
      {"facing x", {3, 0, 0}, {{2, 0, 0}, {2, 10, 0}, {2, 10, 10}}, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    substitute::Face face = Square(c.corners);
    substitute::ProjectTextures(face, c.normal, std::nullopt, std::nullopt);
    ExpectStq(face.front.stq, c.expected);
    EXPECT_TRUE(face.backStqIsFront);
  }
}

// A side painted with a textured material of its own counts in repeats of the texture; a
// positioned one maps through the inverse of its matrix (texture space to the plane), projectively
// where the texture is distorted. A matrix without an inverse leaves the default in place, and a
// face without a normal gets none of its own (the converter's projection stands in).
TEST(TextureProjection, ScalesAndPositionsOwnTextures) {
  substitute::Material brick;
  brick.texture = std::make_unique<substitute::Texture>();
  brick.texture->sScale = 1.0 / 40;
  brick.texture->tScale = 1.0 / 20;
  const std::vector<SUPoint3D> corners = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};

  const std::vector<Stq> inRepeats = {{0, 0, 1}, {100 * (1.0 / 40), 0, 1}, {100 * (1.0 / 40), 100 * (1.0 / 20), 1}};
  substitute::Face painted = Square(corners);
  painted.front.material = &brick;
  substitute::ProjectTextures(painted, {0, 0, 1}, std::nullopt, std::nullopt);
  ExpectStq(painted.front.stq, inRepeats);
  EXPECT_FALSE(painted.backStqIsFront);
  ExpectStq(painted.back.stq, {{0, 0, 1}, {100, 0, 1}, {100, 100, 1}});

  // The texture twice as large and moved by (10, 20): u = (x - 10) / 2, v = (y - 20) / 2.
  const substitute::TexturePosition moved = {2, 0, 0, 0, 2, 0, 10, 20, 1};
  substitute::Face positioned = Square(corners);
  positioned.front.material = &brick;
  positioned.back.material = &brick;
  substitute::ProjectTextures(positioned, {0, 0, 1}, moved, std::nullopt);
  ExpectStq(positioned.front.stq,
            {{-5 * (1.0 / 40), -10 * (1.0 / 20), 1}, {45 * (1.0 / 40), -10 * (1.0 / 20), 1}, {45 * (1.0 / 40), 40 * (1.0 / 20), 1}});
  ExpectStq(positioned.back.stq, inRepeats);

  // Distorted: q = 1 + x / 100 over the plane.
  const substitute::TexturePosition distorted = {1, 0, -0.01, 0, 1, 0, 0, 0, 1};
  substitute::Face pinned = Square(corners);
  pinned.front.material = &brick;
  substitute::ProjectTextures(pinned, {0, 0, 1}, distorted, std::nullopt);
  ASSERT_EQ(pinned.front.stq.size(), 3u);
  EXPECT_NE(pinned.front.stq[1].z, 1.0);
  EXPECT_NEAR(pinned.front.stq[1].x / pinned.front.stq[1].z, 50 * (1.0 / 40), 1e-12);

  substitute::Face flat = Square(corners);
  flat.front.material = &brick;
  substitute::ProjectTextures(flat, {0, 0, 1}, substitute::TexturePosition{1, 2, 3, 2, 4, 6, 0, 0, 1}, std::nullopt);
  ExpectStq(flat.front.stq, inRepeats);

  substitute::Face noNormal = Square(corners);
  substitute::ProjectTextures(noNormal, {0, 0, 0}, std::nullopt, std::nullopt);
  EXPECT_TRUE(noNormal.front.stq.empty());
  EXPECT_FALSE(noNormal.backStqIsFront);
}

}  // namespace
}  // namespace talvorin
