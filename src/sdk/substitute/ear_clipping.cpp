// Ear clipping with holes bridged into the outer loop (after D. Eberly, "Triangulation by Ear
// Clipping"). Loops are projected onto the coordinate plane that the face normal is closest to.
// Large rings keep their vertices in z-order as well (as Mapbox's earcut does), so that the test
// for vertices inside a candidate ear looks only near it: the same answers as looking at every
// vertex, in n log n time instead of n squared.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <cmath>
#include <limits>

#include "sdk/substitute/tessellation.h"

namespace substitute {
namespace {

struct Node {
  std::size_t index;  // into the concatenated loop vertices
  double x;
  double y;
  Node* prev = nullptr;
  Node* next = nullptr;
  // The neighbours in z-order, once the ring is indexed.
  std::uint32_t z = 0;
  Node* prevZ = nullptr;
  Node* nextZ = nullptr;
};

double Cross(const Node* a, const Node* b, const Node* c) {
  return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

bool SamePlace(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

// p inside or on the triangle a, b, c (counter-clockwise).
bool InTriangle(const Node* a, const Node* b, const Node* c, const Node* p) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

void Unlink(Node* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  if (n->prevZ != nullptr) n->prevZ->nextZ = n->nextZ;
  if (n->nextZ != nullptr) n->nextZ->prevZ = n->prevZ;
  n->prevZ = n->nextZ = nullptr;
}

// Maps the ring's bounding box onto a 32768 x 32768 grid and interleaves a point's cell bits. The
// map never decreases along either axis, so every point of a box lies between the z-values of the
// box's corners.
class ZOrder {
 public:
  explicit ZOrder(const Node* ring) : minX_(ring->x), minY_(ring->y) {
    double maxX = ring->x;
    double maxY = ring->y;
    for (const Node* p = ring->next; p != ring; p = p->next) {
      minX_ = std::min(minX_, p->x);
      minY_ = std::min(minY_, p->y);
      maxX = std::max(maxX, p->x);
      maxY = std::max(maxY, p->y);
    }
    const double size = std::max(maxX - minX_, maxY - minY_);
    scale_ = size > 0 ? 32767.0 / size : 0.0;
  }

  std::uint32_t operator()(double x, double y) const { return Spread(Cell(x - minX_)) | Spread(Cell(y - minY_)) << 1; }

 private:
  std::uint32_t Cell(double offset) const {
    const double cell = offset * scale_;
    if (!(cell > 0)) return 0;  // NaN too: an index that prunes nothing is still exact
    return cell >= 32767.0 ? 32767u : static_cast<std::uint32_t>(cell);
  }
  static std::uint32_t Spread(std::uint32_t v) {
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
  }

  double minX_;
  double minY_;
  double scale_ = 0;
};

class EarClipper {
 public:
  EarClipper(const std::vector<const std::vector<SUPoint3D>*>& loops, SUVector3D normal, std::size_t indexFrom)
      : indexFrom_(indexFrom) {
    // Drop the axis the normal is largest along; flip one axis so the outer loop turns
    // counter-clockwise in the plane when it does so about the normal.
    const double n[3] = {normal.x, normal.y, normal.z};
    int drop = 2;
    if (std::fabs(n[0]) > std::fabs(n[drop])) drop = 0;
    if (std::fabs(n[1]) > std::fabs(n[drop])) drop = 1;
    const int u = (drop + 1) % 3;
    const int v = (drop + 2) % 3;
    const double flip = n[drop] < 0 ? -1.0 : 1.0;

    std::size_t total = 0;
    for (const auto* loop : loops) total += loop->size();
    nodes_.reserve(total + 2 * loops.size());
    std::size_t base = 0;
    for (std::size_t l = 0; l < loops.size(); ++l) {
      Node* ring = Link(*loops[l], base, u, v, flip, /*counterClockwise=*/l == 0);
      base += loops[l]->size();
      if (l == 0) {
        outer_ = ring;
      } else if (ring != nullptr) {
        holes_.push_back(ring);
      }
    }
  }

  std::vector<std::size_t> Run() {
    if (outer_ == nullptr) return {};
    BridgeHoles();
    Index(outer_);
    Clip(outer_);
    return std::move(triangles_);
  }

 private:
  Node* NewNode(std::size_t index, double x, double y) {
    nodes_.push_back(Node{index, x, y});
    return &nodes_.back();
  }

  Node* Link(const std::vector<SUPoint3D>& loop, std::size_t base, int u, int v, double flip, bool counterClockwise) {
    if (loop.size() < 3) return nullptr;
    auto coord = [&](const SUPoint3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
    double area = 0;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      area += flip * coord(loop[j], u) * coord(loop[i], v) - flip * coord(loop[i], u) * coord(loop[j], v);
    }
    const bool reverse = (area > 0) != counterClockwise;
    Node* first = nullptr;
    Node* last = nullptr;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const std::size_t i = reverse ? loop.size() - 1 - k : k;
      Node* node = NewNode(base + i, flip * coord(loop[i], u), coord(loop[i], v));
      if (first == nullptr) {
        first = node;
      } else {
        last->next = node;
        node->prev = last;
      }
      last = node;
    }
    last->next = first;
    first->prev = last;
    return first;
  }

  static Node* Rightmost(Node* ring) {
    Node* best = ring;
    for (Node* p = ring->next; p != ring; p = p->next) {
      if (p->x > best->x || (p->x == best->x && p->y < best->y)) best = p;
    }
    return best;
  }

  void BridgeHoles() {
    std::vector<Node*> starts;
    for (Node* hole : holes_) starts.push_back(Rightmost(hole));
    std::stable_sort(starts.begin(), starts.end(), [](const Node* a, const Node* b) { return a->x > b->x; });
    for (Node* m : starts) {
      Node* p = FindBridge(m);
      if (p != nullptr) Split(m, p);
    }
  }

  // The outer vertex that hole vertex m can see, found along a ray towards +x.
  Node* FindBridge(Node* m) {
    Node* edge = nullptr;
    double hitX = std::numeric_limits<double>::infinity();
    Node* p = outer_;
    do {
      Node* q = p->next;
      if ((p->y <= m->y && m->y <= q->y) || (q->y <= m->y && m->y <= p->y)) {
        const double x = p->y == q->y ? std::max(p->x, q->x) : p->x + (m->y - p->y) * (q->x - p->x) / (q->y - p->y);
        if (x >= m->x && x < hitX) {
          hitX = x;
          edge = p;
          if (x == m->x) break;
        }
      }
      p = q;
    } while (p != outer_);
    if (edge == nullptr) return nullptr;

    Node* candidate = edge->x > edge->next->x ? edge : edge->next;
    if (candidate->y == m->y && candidate->x == hitX) return candidate;
    // A reflex vertex inside the triangle m, hit, candidate blocks the view: take the one at the
    // smallest angle to the ray instead, the nearest on ties.
    const Node hit{0, hitX, m->y};
    const bool upward = candidate->y > m->y;
    const Node* a = upward ? m : &hit;
    const Node* b = upward ? &hit : m;
    Node* best = candidate;
    double bestTan = std::numeric_limits<double>::infinity();
    double bestDist = std::numeric_limits<double>::infinity();
    p = outer_;
    do {
      if (p != candidate && p->x >= m->x && Cross(p->prev, p, p->next) <= 0 && InTriangle(a, b, candidate, p)) {
        const double dx = p->x - m->x;
        const double tan = dx == 0 ? std::numeric_limits<double>::infinity() : std::fabs(p->y - m->y) / dx;
        const double dist = dx * dx + (p->y - m->y) * (p->y - m->y);
        if (tan < bestTan || (tan == bestTan && dist < bestDist)) {
          best = p;
          bestTan = tan;
          bestDist = dist;
        }
      }
      p = p->next;
    } while (p != outer_);
    return best;
  }

  // Joins hole vertex m and outer vertex p by two coincident edges; m and p are duplicated.
  void Split(Node* m, Node* p) {
    Node* m2 = NewNode(m->index, m->x, m->y);
    Node* p2 = NewNode(p->index, p->x, p->y);
    Node* mNext = m->next;
    Node* pPrev = p->prev;
    m->next = p;
    p->prev = m;
    m2->next = mNext;
    mNext->prev = m2;
    p2->next = m2;
    m2->prev = p2;
    pPrev->next = p2;
    p2->prev = pPrev;
  }

  // Sorts a large ring into z-order; Unlink keeps that order as vertices leave.
  void Index(Node* ring) {
    std::size_t size = 1;
    for (const Node* p = ring->next; p != ring && size < indexFrom_; p = p->next) ++size;
    if (size < indexFrom_) return;  // small rings are searched whole: cheaper than indexing
    std::vector<Node*> sorted;
    Node* p = ring;
    do {
      sorted.push_back(p);
      p = p->next;
    } while (p != ring);
    zOrder_.emplace(ring);
    for (Node* n : sorted) n->z = (*zOrder_)(n->x, n->y);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) { return a->z < b->z; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      sorted[i]->prevZ = i > 0 ? sorted[i - 1] : nullptr;
      sorted[i]->nextZ = i + 1 < sorted.size() ? sorted[i + 1] : nullptr;
    }
  }

  // No other vertex of the ring lies in the triangle a, ear, c or on its sides (vertices at the
  // corners' places do not count).
  static bool Blocks(const Node* a, const Node* ear, const Node* c, const Node* p) {
    return p != a && p != ear && p != c && !SamePlace(p, a) && !SamePlace(p, ear) && !SamePlace(p, c) &&
           InTriangle(a, ear, c, p);
  }

  bool IsEar(const Node* ear, bool checkInside) const {
    const Node* a = ear->prev;
    const Node* c = ear->next;
    if (Cross(a, ear, c) <= 0) return false;
    if (!checkInside) return true;
    if (!zOrder_) {
      for (const Node* p = c->next; p != a; p = p->next) {
        if (Blocks(a, ear, c, p)) return false;
      }
      return true;
    }
    // Only vertices whose z-value lies between those of the triangle's box corners can be in it.
    const std::uint32_t minZ = (*zOrder_)(std::min({a->x, ear->x, c->x}), std::min({a->y, ear->y, c->y}));
    const std::uint32_t maxZ = (*zOrder_)(std::max({a->x, ear->x, c->x}), std::max({a->y, ear->y, c->y}));
    for (const Node* p = ear->prevZ; p != nullptr && p->z >= minZ; p = p->prevZ) {
      if (Blocks(a, ear, c, p)) return false;
    }
    for (const Node* p = ear->nextZ; p != nullptr && p->z <= maxZ; p = p->nextZ) {
      if (Blocks(a, ear, c, p)) return false;
    }
    return true;
  }

  // Drops repeated and collinear vertices from the ring; they belong to no triangle.
  static Node* Filter(Node* start) {
    Node* p = start;
    Node* end = start;
    bool again;
    do {
      again = false;
      if (p->next != p && (SamePlace(p, p->next) || Cross(p->prev, p, p->next) == 0)) {
        Unlink(p);
        p = end = p->prev;
        if (p == p->next) break;
        again = true;
      } else {
        p = p->next;
      }
    } while (again || p != end);
    return end;
  }

  // Clip ears; when a whole round finds none, drop degenerate vertices, then accept any convex
  // corner, then give up.
  void Clip(Node* ear) {
    int pass = 0;
    Node* stop = ear;
    while (ear->prev != ear->next) {
      Node* prev = ear->prev;
      Node* next = ear->next;
      if (IsEar(ear, pass < 2)) {
        triangles_.insert(triangles_.end(), {prev->index, ear->index, next->index});
        Unlink(ear);
        ear = next->next;
        stop = ear;
        continue;
      }
      ear = next;
      if (ear != stop) continue;
      if (pass == 2) return;
      if (pass == 0) ear = Filter(ear);
      ++pass;
      stop = ear;
    }
  }

  std::vector<Node> nodes_;
  std::size_t indexFrom_;
  std::optional<ZOrder> zOrder_;  // set when the ring is large enough to index
  Node* outer_ = nullptr;
  std::vector<Node*> holes_;
  std::vector<std::size_t> triangles_;
};

}  // namespace

std::vector<std::size_t> TriangulateLoops(const std::vector<const std::vector<SUPoint3D>*>& loops, SUVector3D normal,
                                          std::size_t indexFrom) {
  if (loops.empty() || !std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z)) return {};
  return EarClipper(loops, normal, indexFrom).Run();
}

}  // namespace substitute
