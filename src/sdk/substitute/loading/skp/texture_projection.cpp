#include "sdk/substitute/loading/skp/texture_projection.h"

#include <cmath>

namespace substitute {
namespace {

struct PlaneAxes {
  SUVector3D x;
  SUVector3D y;
};

// The plane's axes: x the horizontal direction z × n, y = n × x. A horizontal face has x along the
// model's x, and y along its y (up-facing) or against it (down-facing).
std::optional<PlaneAxes> AxesOf(SUVector3D n) {
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  n = {n.x / length, n.y / length, n.z / length};
  const double cx = -n.y;
  const double cy = n.x;
  const double across = std::sqrt(cx * cx + cy * cy);
  if (across < 1e-9) return PlaneAxes{{1, 0, 0}, {0, n.z >= 0 ? 1.0 : -1.0, 0}};
  const SUVector3D x{cx / across, cy / across, 0};
  return PlaneAxes{x, {n.y * x.z - n.z * x.y, n.z * x.x - n.x * x.z, n.x * x.y - n.y * x.x}};
}

// The inverse of a row-major 3 x 3 matrix; nothing when it has none.
std::optional<TexturePosition> Inverse(const TexturePosition& m) {
  const auto [a, b, c, d, e, f, g, h, i] = m;
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return std::nullopt;
  const double k = 1.0 / det;
  return TexturePosition{(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
                         (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
                         (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
}

// One side's coordinates: (s, t, q) per loop vertex, outer loop first.
void SideStq(const Face& face, const PlaneAxes& axes, const FaceSide& side, const std::optional<TexturePosition>& position,
             CompactVector<SUPoint3D>& stq) {
  double sScale = 1.0;
  double tScale = 1.0;
  if (side.material != nullptr && side.material->texture != nullptr) {
    sScale = side.material->texture->sScale;
    tScale = side.material->texture->tScale;
  }
  // Only a side painted with a texture of its own can be positioned.
  const std::optional<TexturePosition> inverse =
      position && side.material != nullptr && side.material->texture != nullptr ? Inverse(*position) : std::nullopt;
  stq.clear();
  stq.reserve(face.VertexCount());
  auto add = [&](const SUPoint3D& p) {
    const double px = p.x * axes.x.x + p.y * axes.x.y + p.z * axes.x.z;
    const double py = p.x * axes.y.x + p.y * axes.y.y + p.z * axes.y.z;
    if (!inverse) {
      stq.push_back({px * sScale, py * tScale, 1.0});
      return;
    }
    const TexturePosition& m = *inverse;
    // A row vector times the matrix; q is 1 but where the texture is distorted.
    stq.push_back({(px * m[0] + py * m[3] + m[6]) * sScale, (px * m[1] + py * m[4] + m[7]) * tScale,
                   px * m[2] + py * m[5] + m[8]});
  };
  for (const SUPoint3D& p : face.outer) add(p);
  for (const auto& hole : face.holes) {
    for (const SUPoint3D& p : hole) add(p);
  }
}

}  // namespace

void ProjectTextures(Face& face, SUVector3D normal, const std::optional<TexturePosition>& front,
                     const std::optional<TexturePosition>& back) {
  const std::optional<PlaneAxes> axes = AxesOf(normal);
  if (!axes) return;  // the converter's own projection stands in
  SideStq(face, *axes, face.front, front, face.front.stq);
  const auto scales = [](const FaceSide& side) {
    return side.material != nullptr && side.material->texture != nullptr
               ? std::array<double, 2>{side.material->texture->sScale, side.material->texture->tScale}
               : std::array<double, 2>{1.0, 1.0};
  };
  // Both sides alike: the back shares the front's coordinates.
  if (!front && !back && scales(face.front) == scales(face.back)) {
    face.backStqIsFront = true;
    return;
  }
  SideStq(face, *axes, face.back, back, face.back.stq);
}

}  // namespace substitute
