#include "sdk/substitute/loading/skp/smooth_edges.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace substitute {
namespace {

// The corners (a vertex of a face) that smooth edges join, as sets of one union-find.
class JoinedCorners {
 public:
  // The corner of `face` at `vertex`, made on first use.
  std::size_t At(std::uint64_t vertex, std::size_t face) {
    const auto [place, made] = cornerOf_.try_emplace(Key{vertex, face}, parent_.size());
    if (made) {
      parent_.push_back(place->second);
      faceOf_.push_back(face);
    }
    return place->second;
  }
  // The corner of `face` at `vertex` if a smooth edge touches it. Looked up by both at once: a
  // vertex may have any number of faces around it (a file can make them hundreds of thousands),
  // and a search among them for each would cost the square of that.
  [[nodiscard]] std::optional<std::size_t> Find(std::uint64_t vertex, std::size_t face) const {
    const auto found = cornerOf_.find(Key{vertex, face});
    if (found == cornerOf_.end()) return std::nullopt;
    return found->second;
  }
  std::size_t Root(std::size_t c) {
    while (parent_[c] != c) c = parent_[c] = parent_[parent_[c]];
    return c;
  }
  void Join(std::size_t a, std::size_t b) { parent_[Root(b)] = Root(a); }
  [[nodiscard]] std::size_t Count() const { return parent_.size(); }
  [[nodiscard]] std::size_t FaceOf(std::size_t c) const { return faceOf_[c]; }

 private:
  struct Key {
    std::uint64_t vertex;
    std::size_t face;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<std::uint64_t>{}(k.vertex * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(k.face));
    }
  };
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> faceOf_;
  std::unordered_map<Key, std::size_t, KeyHash> cornerOf_;
};

}  // namespace

void ShadeSmoothEdges(const std::vector<FaceCorners>& faces,
                      const std::unordered_map<std::uint64_t, SmoothEdge>& smoothEdges) {
  if (smoothEdges.empty()) return;
  // The faces along each smooth edge.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> facesAlong;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (const std::uint64_t edge : faces[f].edges) {
      if (smoothEdges.count(edge) != 0) facesAlong[edge].push_back(f);
    }
  }
  // At both ends of a smooth edge, the corners of the faces along it are one surface.
  JoinedCorners corners;
  for (const auto& [edge, along] : facesAlong) {
    const SmoothEdge& ends = smoothEdges.at(edge);
    for (const std::uint64_t vertex : {ends.start, ends.end}) {
      const std::size_t first = corners.At(vertex, along[0]);
      for (std::size_t k = 1; k < along.size(); ++k) corners.Join(first, corners.At(vertex, along[k]));
    }
  }
  std::vector<SUVector3D> sums(corners.Count(), SUVector3D{0, 0, 0});
  for (std::size_t c = 0; c < corners.Count(); ++c) {
    const SUVector3D& n = faces[corners.FaceOf(c)].normal;
    SUVector3D& sum = sums[corners.Root(c)];
    sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
  }
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const FaceCorners& face = faces[f];
    bool smooth = false;
    std::vector<SUVector3D> normals(face.vertices.size(), face.normal);
    for (std::size_t i = 0; i < face.vertices.size(); ++i) {
      const std::optional<std::size_t> corner = corners.Find(face.vertices[i], f);
      if (!corner) continue;
      const SUVector3D& sum = sums[corners.Root(*corner)];
      const double length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
      if (length > 0) {
        normals[i] = {sum.x / length, sum.y / length, sum.z / length};
        smooth = true;
      }
    }
    if (smooth) face.face->vertexNormals = std::move(normals);
  }
}

}  // namespace substitute
