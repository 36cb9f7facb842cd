// Ear clipping with holes bridged into the outer loop (after D. Eberly, "Triangulation by Ear
// Clipping"). Loops are projected onto the coordinate plane that the face normal is closest to,
// or, where the face is warped so that its outline crosses itself there, onto its own plane.
// Large rings keep their vertices in z-order as well (as Mapbox's earcut does), so that the test
// for vertices inside a candidate ear looks only near it: the same answers as looking at every
// vertex, in n log n time instead of n squared.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <cmath>
#include <limits>

#include "sdk/substitute/tessellation/tessellation.h"

namespace substitute {
namespace {

// The loop that index `index` of the loops' concatenation falls in, given each loop's first index.
std::size_t LoopOf(const std::vector<std::size_t>& starts, std::size_t index) {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
}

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
  bool removed = false;  // cut off the ring (the grid of many-hole faces still lists it)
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
  n->removed = true;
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

// The outer ring's edges and vertices in the cells of a uniform grid over the face, for faces
// with many holes: each hole's bridge then looks only near it instead of along the whole ring,
// which grows with every hole bridged. An edge is filed in every cell it passes through (one cell
// wider each way, against rounding), a vertex in its own cell; entries of a vertex whose edge has
// since changed stay, and are tested with the edge it has when looked at.
class RingGrid {
 public:
  RingGrid(double minX, double minY, double maxX, double maxY, std::size_t vertices)
      : minX_(minX), minY_(minY) {
    const auto side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(vertices))));
    size_ = std::clamp(side, 1, 1024);
    const double extent = std::max(maxX - minX, maxY - minY);
    scale_ = extent > 0 && std::isfinite(extent) ? size_ / extent : 0.0;
    edges_.resize(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_));
    vertices_.resize(edges_.size());
  }

  int Cell(double offset) const {
    const double cell = offset * scale_;
    if (!(cell > 0)) return 0;  // NaN too: one cell for everything is slow, not wrong
    return cell >= size_ - 1 ? size_ - 1 : static_cast<int>(cell);
  }
  int Column(double x) const { return Cell(x - minX_); }
  int Row(double y) const { return Cell(y - minY_); }
  int Size() const { return size_; }
  // The left boundary of a column: no point of a later column lies left of it.
  double Left(int column) const { return scale_ > 0 ? minX_ + column / scale_ : -std::numeric_limits<double>::infinity(); }

  void AddVertex(Node* p) {
    vertices_[At(Column(p->x), Row(p->y))].push_back(p);
    ++filed_;
  }

  void AddEdge(Node* p) {
    const Node* q = p->next;
    const int firstRow = Row(std::min(p->y, q->y));
    const int lastRow = Row(std::max(p->y, q->y));
    for (int row = firstRow; row <= lastRow; ++row) {
      // The edge's x within the row's band of y (the whole edge where it is level).
      double x0 = std::min(p->x, q->x);
      double x1 = std::max(p->x, q->x);
      if (p->y != q->y && scale_ > 0) {
        const double y0 = std::max(std::min(p->y, q->y), minY_ + row / scale_);
        const double y1 = std::min(std::max(p->y, q->y), minY_ + (row + 1) / scale_);
        const double xa = p->x + (y0 - p->y) * (q->x - p->x) / (q->y - p->y);
        const double xb = p->x + (y1 - p->y) * (q->x - p->x) / (q->y - p->y);
        x0 = std::max(x0, std::min(xa, xb));
        x1 = std::min(x1, std::max(xa, xb));
      }
      const int from = std::max(Column(std::min(x0, x1)) - 1, 0);
      const int to = std::min(Column(std::max(x0, x1)) + 1, size_ - 1);
      for (int column = from; column <= to; ++column) edges_[At(column, row)].push_back(p);
      filed_ += static_cast<std::size_t>(to - from + 1);
    }
  }
  // Entries filed so far, of edges and vertices: what the grid holds, and costs to make.
  std::size_t Filed() const { return filed_; }

  const std::vector<Node*>& EdgesIn(int column, int row) const { return edges_[At(column, row)]; }
  const std::vector<Node*>& VerticesIn(int column, int row) const { return vertices_[At(column, row)]; }

 private:
  std::size_t At(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(column);
  }

  double minX_;
  double minY_;
  double scale_ = 0;
  int size_ = 1;
  std::size_t filed_ = 0;
  std::vector<std::vector<Node*>> edges_;
  std::vector<std::vector<Node*>> vertices_;
};

// How loop vertices become plane coordinates: the two axes of the coordinate plane the normal is
// closest to (exact coordinates, so flat faces keep exact collinearity), or two axes of the plane
// across the normal itself, for a warped face whose outline crosses itself seen along an axis.
class Projection {
 public:
  // The axis the normal is closest to.
  static int NearestAxis(SUVector3D normal) {
    const double n[3] = {normal.x, normal.y, normal.z};
    int drop = 2;
    if (std::fabs(n[0]) > std::fabs(n[drop])) drop = 0;
    if (std::fabs(n[1]) > std::fabs(n[drop])) drop = 1;
    return drop;
  }

  static Projection NearestAxes(SUVector3D normal) { return DroppingAxis(normal, NearestAxis(normal)); }

  // The coordinate plane without axis `drop`.
  static Projection DroppingAxis(SUVector3D normal, int drop) {
    const double n[3] = {normal.x, normal.y, normal.z};
    Projection p;
    p.u_ = (drop + 1) % 3;
    p.v_ = (drop + 2) % 3;
    // Flip one axis so that counter-clockwise about the normal is counter-clockwise in the plane.
    p.flip_ = n[drop] < 0 ? -1.0 : 1.0;
    return p;
  }

  // `normal` is of unit length; (a, b, normal) is right-handed.
  static Projection AcrossNormal(SUVector3D normal) {
    Projection p;
    p.plane_ = true;
    const SUVector3D helper = std::fabs(normal.x) < 0.5 ? SUVector3D{1, 0, 0} : SUVector3D{0, 1, 0};
    p.b_ = Unit3(Cross3(normal, helper));
    p.a_ = Cross3(p.b_, normal);
    return p;
  }

  double X(const SUPoint3D& p) const { return plane_ ? Dot3(p, a_) : flip_ * Coordinate(p, u_); }
  double Y(const SUPoint3D& p) const { return plane_ ? Dot3(p, b_) : Coordinate(p, v_); }

 private:
  static double Coordinate(const SUPoint3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
  static double Dot3(const SUPoint3D& p, SUVector3D v) { return p.x * v.x + p.y * v.y + p.z * v.z; }
  static SUVector3D Cross3(SUVector3D a, SUVector3D b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static SUVector3D Unit3(SUVector3D v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
  }

  bool plane_ = false;
  int u_ = 0;
  int v_ = 1;
  double flip_ = 1.0;
  SUVector3D a_{};
  SUVector3D b_{};
};

// How many ear tests may pass over vertices at an ear's corners' places before clipping gives up:
// some four million visits and more for larger faces, a few milliseconds.
constexpr std::size_t kCoincidentVisitsAtLeast = std::size_t{1} << 22;
constexpr std::size_t kCoincidentVisitsPerCorner = 64;
// How much bridging holes through the grid may cost, in its entries filed and looked at: faces
// with many holes take some 10 to 30 per corner, holes on top of each other thousands.
constexpr std::size_t kGridWorkAtLeast = std::size_t{1} << 20;
constexpr std::size_t kGridWorkPerCorner = 64;

class EarClipper {
 public:
  EarClipper(const std::vector<LoopPoints>& loops, const Projection& projection,
             std::size_t indexFrom, std::size_t gridFrom)
      : indexFrom_(indexFrom), gridFrom_(gridFrom) {
    std::size_t total = 0;
    for (const LoopPoints loop : loops) total += loop.size();
    mostCoincidentVisits_ = kCoincidentVisitsAtLeast + kCoincidentVisitsPerCorner * total;
    nodes_.reserve(total + 2 * loops.size());
    // Each point projected once: rings linked in the loops' order, then snapped to the grid that
    // the extent of every point gives, then turned where they run the wrong way.
    double extent = 0;
    std::size_t base = 0;
    std::vector<Node*> rings;
    for (const LoopPoints loop : loops) {
      loopStarts_.push_back(base);
      if (loop.size() >= 3) {
        rings.push_back(Link(loop, base, projection));
      } else {
        rings.push_back(nullptr);  // no ring, but its points count toward the extent all the same
        for (const SUPoint3D& p : loop) extent = std::max({extent, std::fabs(projection.X(p)), std::fabs(projection.Y(p))});
      }
      base += loop.size();
    }
    for (const Node& node : nodes_) extent = std::max({extent, std::fabs(node.x), std::fabs(node.y)});
    step_ = SnapStep(extent);
    for (Node& node : nodes_) {
      node.x = Snap(node.x);
      node.y = Snap(node.y);
    }
    linkedReversed_.assign(loops.size(), false);
    joined_.assign(loops.size(), false);
    for (std::size_t l = 0; l < loops.size(); ++l) {
      Node* ring = rings[l] != nullptr ? Orient(rings[l], /*counterClockwise=*/l == 0, l) : nullptr;
      if (l == 0) {
        outer_ = ring;
        joined_[0] = ring != nullptr;
      } else if (ring != nullptr) {
        holes_.push_back(ring);
      }
    }
  }

  // Clips the face into triangles; false when a part of it with area could not be clipped.
  bool Run() {
    if (outer_ == nullptr) return true;
    BridgeHoles();
    if (gaveUp_) {
      leftover_ = outer_;
      return false;
    }
    // A face of many holes keeps the grid its bridges were found with for the ear tests too: the
    // z-order's ranges grow with the face there (a box across one of its halving lines spans half
    // the ring), the grid's cells do not.
    if (!grid_) Index(outer_);
    Clip(outer_);
    return leftover_ == nullptr;
  }

  // Covers what clipping left (a ring whose corners all turn the wrong way, as where the outline
  // crosses itself) by a fan from one of its vertices, each triangle turned to face the front: the
  // face then shows no hole where the file has none, even if some triangles overlap.
  void CoverLeftover() {
    if (leftover_ == nullptr) return;
    const Node* a = leftover_;
    for (const Node* p = a->next; p->next != a; p = p->next) {
      const double turn = Cross(a, p, p->next);
      if (turn > 0) triangles_.insert(triangles_.end(), {a->index, p->index, p->next->index});
      if (turn < 0) triangles_.insert(triangles_.end(), {a->index, p->next->index, p->index});
    }
    leftover_ = nullptr;
  }

  std::vector<std::size_t> TakeTriangles() { return std::move(triangles_); }
  // Whether clipping gave up on a ring that goes round the same places (see Clip), or bridging on
  // holes that lie on each other: another projection would do no better, and what was left (the
  // outline, where bridging gave up) is to be covered.
  bool GaveUp() const { return gaveUp_; }
  const std::vector<std::size_t>& Triangles() const { return triangles_; }

  // Whether loop `l` was linked against its own order, to run counter-clockwise (the outer loop)
  // or clockwise (a hole) in the projection.
  bool LinkedReversed(std::size_t l) const { return linkedReversed_[l]; }
  // Whether loop `l` is part of the ring that was clipped: the outer loop, and each hole that was
  // bridged to it (a hole that lies outside the outline is not).
  bool Joined(std::size_t l) const { return joined_[l]; }

 private:
  Node* NewNode(std::size_t index, double x, double y) {
    nodes_.push_back(Node{index, x, y});
    return &nodes_.back();
  }

  // A grid step, a power of two, some 2^-32 of the face's extent: coordinates that a file gives a
  // few units of rounding apart (corners that SketchUp drew as one, moved by a transformation)
  // fall on one value, so that edges meant to be in line, or corners meant to coincide, are so
  // exactly, as clipping and bridging decide them. Far finer than any drawing tolerance.
  static double SnapStep(double extent) {
    if (!(extent > 0) || !std::isfinite(extent)) return 0;
    int exponent = 0;
    std::frexp(extent, &exponent);
    return std::ldexp(1.0, exponent - 32);
  }
  double Snap(double v) const { return step_ > 0 ? std::nearbyint(v / step_) * step_ : v; }

  // The loop's points as a ring in its own order, from its first point.
  Node* Link(LoopPoints loop, std::size_t base, const Projection& projection) {
    Node* first = nullptr;
    Node* last = nullptr;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      Node* node = NewNode(base + i, projection.X(loop[i]), projection.Y(loop[i]));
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

  // The ring run counter-clockwise (the outer loop) or clockwise (a hole) in the projection: turned
  // where it runs the other way, then starting from its last point. Returns where it starts.
  Node* Orient(Node* first, bool counterClockwise, std::size_t l) {
    double area = 0;
    const Node* p = first;
    do {
      area += p->prev->x * p->y - p->x * p->prev->y;
      p = p->next;
    } while (p != first);
    const bool reverse = (area > 0) != counterClockwise;
    linkedReversed_[l] = reverse;
    if (!reverse) return first;
    Node* q = first;
    do {
      std::swap(q->prev, q->next);
      q = q->prev;  // the old next
    } while (q != first);
    return first->next;  // the old prev: the loop's last point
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
    // Few holes search the ring itself, as they always have; many use a grid, which answers the
    // same but for the choice among equally good bridges.
    if (!holes_.empty() && nodes_.size() >= gridFrom_ / holes_.size()) MakeGrid();
    for (Node* m : starts) {
      if (grid_ && grid_->Filed() + gridVisits_ > mostGridWork_) {
        gaveUp_ = true;
        return;
      }
      Node* p = FindBridge(m);
      if (p == nullptr) continue;
      joined_[LoopOf(loopStarts_, m->index)] = true;
      if (grid_) AddRing(m);  // the hole joins the outer ring
      Node* m2 = Split(m, p);
      if (grid_) {
        // The bridge's two edges, the hole edge that now starts at m's copy, and the copies.
        Node* p2 = m2->prev;
        grid_->AddEdge(m);
        grid_->AddEdge(m2);
        grid_->AddEdge(p2);
        grid_->AddVertex(m2);
        grid_->AddVertex(p2);
      }
    }
  }

  void MakeGrid() {
    double minX = outer_->x, minY = outer_->y, maxX = outer_->x, maxY = outer_->y;
    for (const Node& n : nodes_) {
      minX = std::min(minX, n.x);
      minY = std::min(minY, n.y);
      maxX = std::max(maxX, n.x);
      maxY = std::max(maxY, n.y);
    }
    grid_.emplace(minX, minY, maxX, maxY, nodes_.size());
    mostGridWork_ = kGridWorkAtLeast + kGridWorkPerCorner * nodes_.size();
    AddRing(outer_);
  }

  void AddRing(Node* ring) {
    Node* p = ring;
    do {
      grid_->AddEdge(p);
      grid_->AddVertex(p);
      p = p->next;
    } while (p != ring);
  }

  // Where the ray from m towards +x meets edge p -> q, if it does, at or right of m. The ring runs
  // counter-clockwise, so the edge the ray meets first from inside runs upwards: only those count.
  // That also tells apart the two edges of an earlier bridge, which lie on each other, and keeps
  // a hole from being joined to the copy of a vertex on the bridge's far side.
  static std::optional<double> RayHit(const Node* m, const Node* p) {
    const Node* q = p->next;
    if (!(p->y <= m->y && m->y <= q->y && p->y < q->y)) return std::nullopt;
    const double x = p->x + (m->y - p->y) * (q->x - p->x) / (q->y - p->y);
    if (!(x >= m->x)) return std::nullopt;
    return x;
  }

  // The outer edge the ray from m towards +x meets first, and where.
  std::pair<Node*, double> FirstHit(Node* m) const {
    Node* edge = nullptr;
    double hitX = std::numeric_limits<double>::infinity();
    if (!grid_) {
      Node* p = outer_;
      do {
        if (const auto x = RayHit(m, p); x && *x < hitX) {
          hitX = *x;
          edge = p;
          if (*x == m->x) break;
        }
        p = p->next;
      } while (p != outer_);
      return {edge, hitX};
    }
    const int row = grid_->Row(m->y);
    for (int column = std::max(grid_->Column(m->x) - 1, 0); column < grid_->Size(); ++column) {
      // Edges are filed a column wider each way: one found from here on lies right of this.
      if (edge != nullptr && grid_->Left(column - 1) > hitX) break;
      gridVisits_ += grid_->EdgesIn(column, row).size();
      for (Node* p : grid_->EdgesIn(column, row)) {
        if (const auto x = RayHit(m, p); x && *x < hitX) {
          hitX = *x;
          edge = p;
        }
      }
    }
    return {edge, hitX};
  }

  // Calls f(p) for every outer vertex that may lie in the box; at least all that do.
  template <typename F>
  void ForVerticesNear(double minX, double minY, double maxX, double maxY, F f) const {
    if (!grid_) {
      Node* p = outer_;
      do {
        f(p);
        p = p->next;
      } while (p != outer_);
      return;
    }
    const int lastRow = std::min(grid_->Row(maxY) + 1, grid_->Size() - 1);
    const int lastColumn = std::min(grid_->Column(maxX) + 1, grid_->Size() - 1);
    for (int row = std::max(grid_->Row(minY) - 1, 0); row <= lastRow; ++row) {
      for (int column = std::max(grid_->Column(minX) - 1, 0); column <= lastColumn; ++column) {
        gridVisits_ += grid_->VerticesIn(column, row).size();
        for (Node* p : grid_->VerticesIn(column, row)) f(p);
      }
    }
  }

  // The outer vertex that hole vertex m can see, found along a ray towards +x.
  Node* FindBridge(Node* m) {
    const auto [edge, hitX] = FirstHit(m);
    if (edge == nullptr) return nullptr;

    Node* candidate = edge->x > edge->next->x ? edge : edge->next;
    if (candidate->y == m->y && candidate->x == hitX) {
      // The ray meets the vertex itself. Where an earlier bridge left two copies of it, the bridge
      // must leave from the copy whose corner it runs into, or it crosses the earlier one.
      if (LocallyInside(candidate, m)) return candidate;
      Node* copy = nullptr;
      ForVerticesNear(candidate->x, candidate->y, candidate->x, candidate->y, [&](Node* p) {
        if (copy == nullptr && p != candidate && SamePlace(p, candidate) && LocallyInside(p, m)) copy = p;
      });
      return copy != nullptr ? copy : candidate;
    }
    // A vertex inside the triangle m, hit, candidate may block the view: take the one at the
    // smallest angle to the ray instead, of those the bridge would leave inside the ring; on a tie
    // the nearer, and of two copies of one place, the one whose corner holds the other's.
    const Node hit{0, hitX, m->y};
    const bool upward = candidate->y > m->y;
    const Node* a = upward ? m : &hit;
    const Node* b = upward ? &hit : m;
    Node* best = candidate;
    const auto tangent = [&](const Node* p) { return std::fabs(p->y - m->y) / (p->x - m->x); };
    double bestTan = candidate->x != m->x ? tangent(candidate) : std::numeric_limits<double>::infinity();
    ForVerticesNear(m->x, std::min(m->y, candidate->y), candidate->x, std::max(m->y, candidate->y), [&](Node* p) {
      if (p == best || p->x < m->x || p->x > candidate->x || p->x == m->x || !InTriangle(a, b, candidate, p) ||
          !LocallyInside(p, m)) {
        return;
      }
      const double tan = tangent(p);
      if (tan < bestTan || (tan == bestTan && (p->x < best->x || (p->x == best->x && SectorContainsSector(best, p))))) {
        best = p;
        bestTan = tan;
      }
    });
    return best;
  }

  // The diagonal from a to b starts into the ring's inside at a.
  static bool LocallyInside(const Node* a, const Node* b) {
    return Cross(a->prev, a, a->next) > 0 ? Cross(a, b, a->next) <= 0 && Cross(a, a->prev, b) <= 0
                                          : Cross(a, b, a->prev) > 0 || Cross(a, a->next, b) > 0;
  }

  // The corner at m holds the corner at p, of two vertices at one place.
  static bool SectorContainsSector(const Node* m, const Node* p) {
    return Cross(m->prev, m, p->prev) > 0 && Cross(p->next, m, m->next) > 0;
  }

  // Joins hole vertex m and outer vertex p by two coincident edges; m and p are duplicated (the
  // copies come after p and before m's old next). Returns m's copy.
  Node* Split(Node* m, Node* p) {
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
    return m2;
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
  // corners' places do not count, but are counted: a loop can come back to the same few places
  // without end, and each ear test would then pass all of them).
  bool Blocks(const Node* a, const Node* ear, const Node* c, const Node* p) {
    if (p == a || p == ear || p == c) return false;
    if (SamePlace(p, a) || SamePlace(p, ear) || SamePlace(p, c)) {
      ++coincidentVisits_;
      return false;
    }
    return InTriangle(a, ear, c, p);
  }

  bool IsEar(const Node* ear, bool checkInside) {
    const Node* a = ear->prev;
    const Node* c = ear->next;
    if (Cross(a, ear, c) <= 0) return false;
    if (!checkInside) return true;
    if (grid_) {
      const int lastRow = grid_->Row(std::max({a->y, ear->y, c->y}));
      const int lastColumn = grid_->Column(std::max({a->x, ear->x, c->x}));
      for (int row = grid_->Row(std::min({a->y, ear->y, c->y})); row <= lastRow; ++row) {
        for (int column = grid_->Column(std::min({a->x, ear->x, c->x})); column <= lastColumn; ++column) {
          for (const Node* p : grid_->VerticesIn(column, row)) {
            if (!p->removed && Blocks(a, ear, c, p)) return false;
          }
        }
      }
      return true;
    }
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
      const bool isEar = IsEar(ear, pass < 2);
      if (coincidentVisits_ > mostCoincidentVisits_) {
        // Round the same places again and again: what is left is covered, not clipped for ever.
        gaveUp_ = true;
        leftover_ = ear;
        return;
      }
      if (isEar) {
        triangles_.insert(triangles_.end(), {prev->index, ear->index, next->index});
        Unlink(ear);
        // Clipping makes the corner before an ear the likeliest next one. Faces of many holes go
        // back to it, or each round of the ring would find only a few ears; the others go on
        // after it, as they always have.
        ear = grid_ ? prev : next->next;
        stop = ear;
        continue;
      }
      ear = next;
      if (ear != stop) continue;
      if (pass == 2) {
        if (RingArea(ear) != 0) leftover_ = ear;
        return;
      }
      if (pass == 0) ear = Filter(ear);
      ++pass;
      stop = ear;
    }
  }

  static double RingArea(const Node* ring) {
    double twice = 0;
    const Node* p = ring;
    do {
      twice += p->x * p->next->y - p->next->x * p->y;
      p = p->next;
    } while (p != ring);
    return twice;
  }

  std::vector<Node> nodes_;
  double step_ = 0;  // the grid the coordinates are snapped to; 0: kept as they are
  std::size_t indexFrom_;
  std::size_t gridFrom_;
  std::optional<ZOrder> zOrder_;  // set when the ring is large enough to index
  std::optional<RingGrid> grid_;  // set while bridging many holes
  Node* outer_ = nullptr;
  std::vector<Node*> holes_;
  std::vector<std::size_t> triangles_;
  Node* leftover_ = nullptr;  // a vertex of the ring that clipping gave up on
  std::vector<bool> linkedReversed_;
  std::vector<bool> joined_;
  std::vector<std::size_t> loopStarts_;  // each loop's first index
  // Vertices passed over in ear tests for lying where a corner of the ear is. A face's own corners
  // rarely share a place (a bridge to a hole makes two copies of two): past this, the ring goes
  // round the same places, as no face that SketchUp draws does, and clipping gives up on it.
  std::size_t coincidentVisits_ = 0;
  std::size_t mostCoincidentVisits_ = 0;
  // What bridging through the grid has cost, in entries filed and looked at: holes that lie on
  // each other (a file can repeat one hole ten thousand times) make every bridge look at all of
  // them, and every edge of theirs is filed across the face. Past the most, bridging gives up.
  mutable std::size_t gridVisits_ = 0;
  std::size_t mostGridWork_ = 0;
  bool gaveUp_ = false;
};

SUVector3D Minus(const SUPoint3D& a, const SUPoint3D& o) { return {a.x - o.x, a.y - o.y, a.z - o.z}; }

SUVector3D CrossOf(SUVector3D a, SUVector3D b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length(SUVector3D v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The face's corners, loop after loop, as the triangles' indices number them.
class Corners {
 public:
  explicit Corners(const std::vector<LoopPoints>& loops) : loops_(loops) {
    std::size_t total = 0;
    for (const LoopPoints loop : loops) {
      starts_.push_back(total);
      total += loop.size();
    }
  }
  const SUPoint3D& operator[](std::size_t index) const {
    const std::size_t l = LoopOf(starts_, index);
    return loops_[l][index - starts_[l]];
  }

 private:
  const std::vector<LoopPoints>& loops_;
  std::vector<std::size_t> starts_;
};

// Whether the triangles cover the face. Triangles that cover a ring, however it is warped, add up
// (as vectors: each side's cross product) to the ring's own vector area, which is that of its loops
// as they were linked (the bridges to holes add nothing). Where part of a warped face folds onto a
// line in the plane it was cut in, its corners fall on that line there, clipping passes them over
// as points on a straight edge, and that part's area is missing from the sum.
bool Covers(const std::vector<LoopPoints>& loops, const EarClipper& clipper,
            const std::vector<std::size_t>& triangles) {
  const SUPoint3D origin = loops[0].front();  // sums near the face keep their rounding small
  SUVector3D loopsSum{0, 0, 0};
  double scale = 0;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const LoopPoints loop = loops[l];
    if (loop.size() < 3 || !clipper.Joined(l)) continue;
    const double sign = clipper.LinkedReversed(l) ? -1.0 : 1.0;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const SUVector3D c = CrossOf(Minus(loop[j], origin), Minus(loop[i], origin));
      loopsSum = {loopsSum.x + sign * c.x, loopsSum.y + sign * c.y, loopsSum.z + sign * c.z};
      scale += Length(c);
    }
  }
  const Corners corners(loops);
  SUVector3D trianglesSum{0, 0, 0};
  for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
    const SUPoint3D& a = corners[triangles[k]];
    const SUVector3D c = CrossOf(Minus(corners[triangles[k + 1]], a), Minus(corners[triangles[k + 2]], a));
    trianglesSum = {trianglesSum.x + c.x, trianglesSum.y + c.y, trianglesSum.z + c.z};
    scale += Length(c);
  }
  const SUVector3D missing{trianglesSum.x - loopsSum.x, trianglesSum.y - loopsSum.y, trianglesSum.z - loopsSum.z};
  return Length(missing) <= 1e-6 * scale || !std::isfinite(scale);
}

// A fan over the outer loop from its first corner, each triangle turned to face the front: every
// corner is in a triangle and no part of the outline is left open, though the fan may overlap
// itself and covers any holes.
std::vector<std::size_t> FrontFan(LoopPoints outer, SUVector3D normal) {
  std::vector<std::size_t> triangles;
  for (std::size_t i = 1; i + 1 < outer.size(); ++i) {
    const SUVector3D c = CrossOf(Minus(outer[i], outer[0]), Minus(outer[i + 1], outer[0]));
    const double facing = c.x * normal.x + c.y * normal.y + c.z * normal.z;
    if (c.x == 0 && c.y == 0 && c.z == 0) continue;
    if (facing >= 0) {
      triangles.insert(triangles.end(), {0, i, i + 1});
    } else {
      triangles.insert(triangles.end(), {0, i + 1, i});
    }
  }
  return triangles;
}

}  // namespace

// The outer loop's area less the holes'.
double LoopsArea(const std::vector<LoopPoints>& loops) {
  double area = 0;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const double loop = Length(NewellNormal(loops[l])) / 2;
    area += l == 0 ? loop : -loop;
  }
  return area;
}

// The triangles' area, each counted whole however they overlap.
double TrianglesArea(const std::vector<LoopPoints>& loops, const std::vector<std::size_t>& triangles) {
  const Corners corners(loops);
  double area = 0;
  for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
    const SUPoint3D& a = corners[triangles[k]];
    area += Length(CrossOf(Minus(corners[triangles[k + 1]], a), Minus(corners[triangles[k + 2]], a))) / 2;
  }
  return area;
}

// Triangles over exactly the loops, cut along the nearest axis or in the face's own plane; nothing
// where neither cuts them whole.
std::optional<std::vector<std::size_t>> CutWhole(const std::vector<LoopPoints>& loops, SUVector3D normal,
                                                 std::size_t indexFrom, std::size_t gridFrom) {
  EarClipper alongAxis(loops, Projection::NearestAxes(normal), indexFrom, gridFrom);
  if (alongAxis.Run() && Covers(loops, alongAxis, alongAxis.Triangles())) return alongAxis.TakeTriangles();
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  EarClipper inPlane(loops, Projection::AcrossNormal({normal.x / length, normal.y / length, normal.z / length}),
                     indexFrom, gridFrom);
  if (inPlane.Run() && Covers(loops, inPlane, inPlane.Triangles())) return inPlane.TakeTriangles();
  return std::nullopt;
}

// A face whose holes cross each other or the outline cannot be cut whole. With few holes, each is
// tried in turn beside those kept so far and kept where the face still cuts whole: a hole that
// cannot be cut is drawn filled, rather than the whole face covered by a fan that overlaps itself.
// Bounded so that a face made to fail costs at most some 66 clippings of 65 536 corners.
constexpr std::size_t kMostHolesTriedInTurn = 32;
constexpr std::size_t kMostCornersTriedInTurn = std::size_t{1} << 16;

std::optional<std::vector<std::size_t>> WithHolesThatCut(const std::vector<LoopPoints>& loops, SUVector3D normal,
                                                         std::size_t indexFrom, std::size_t gridFrom) {
  if (loops.size() < 2 || loops.size() - 1 > kMostHolesTriedInTurn) return std::nullopt;
  std::size_t corners = 0;
  for (const LoopPoints loop : loops) corners += loop.size();
  if (corners > kMostCornersTriedInTurn) return std::nullopt;
  std::vector<std::size_t> kept{0};
  std::optional<std::vector<std::size_t>> cut = CutWhole({loops[0]}, normal, indexFrom, gridFrom);
  if (!cut) return std::nullopt;
  for (std::size_t hole = 1; hole < loops.size(); ++hole) {
    std::vector<LoopPoints> trial;
    for (const std::size_t l : kept) trial.push_back(loops[l]);
    trial.push_back(loops[hole]);
    if (std::optional<std::vector<std::size_t>> withHole = CutWhole(trial, normal, indexFrom, gridFrom)) {
      kept.push_back(hole);
      cut = std::move(withHole);
    }
  }
  // The kept loops' corners, numbered as in all the loops' concatenation.
  std::vector<std::size_t> starts(loops.size(), 0);
  for (std::size_t l = 1; l < loops.size(); ++l) starts[l] = starts[l - 1] + loops[l - 1].size();
  std::vector<std::size_t> original;
  for (const std::size_t l : kept) {
    for (std::size_t i = 0; i < loops[l].size(); ++i) original.push_back(starts[l] + i);
  }
  for (std::size_t& index : *cut) index = original[index];
  return cut;
}

std::vector<std::size_t> TriangulateLoops(const std::vector<LoopPoints>& loops, SUVector3D normal,
                                          std::size_t indexFrom, std::size_t gridFrom) {
  if (loops.empty() || !std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z)) return {};
  const int nearest = Projection::NearestAxis(normal);
  EarClipper alongAxis(loops, Projection::DroppingAxis(normal, nearest), indexFrom, gridFrom);
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  const bool alongAxisClipped = alongAxis.Run();
  if (!(length > 0) || !std::isfinite(length) || loops[0].empty() ||
      (alongAxisClipped && Covers(loops, alongAxis, alongAxis.Triangles()))) {
    return alongAxis.TakeTriangles();
  }
  if (alongAxis.GaveUp()) {
    alongAxis.CoverLeftover();
    return alongAxis.TakeTriangles();
  }
  // A warped face can cross itself seen along an axis and not in its own plane, or fold there onto
  // a line: its own plane shows it whole.
  EarClipper inPlane(loops, Projection::AcrossNormal({normal.x / length, normal.y / length, normal.z / length}),
                     indexFrom, gridFrom);
  if (!inPlane.Run()) {
    // An outline that crosses itself in its own plane: what clipping could not cut is covered.
    inPlane.CoverLeftover();
    std::vector<std::size_t> covered = inPlane.TakeTriangles();
    if (inPlane.GaveUp()) return covered;
    // Or holes that cross each other or the outline: of the face with the holes that can be cut
    // and the covered one, the one whose area is nearer the loops' is taken (a large hole drawn
    // filled can be further off than a small overlap).
    if (std::optional<std::vector<std::size_t>> cut = WithHolesThatCut(loops, normal, indexFrom, gridFrom)) {
      const double wanted = LoopsArea(loops);
      if (std::fabs(TrianglesArea(loops, *cut) - wanted) < std::fabs(TrianglesArea(loops, covered) - wanted)) {
        return std::move(*cut);
      }
    }
    return covered;
  }
  if (Covers(loops, inPlane, inPlane.Triangles())) return inPlane.TakeTriangles();
  // Folded in its own plane too: another coordinate plane may show it whole.
  for (int drop = 0; drop < 3; ++drop) {
    if (drop == nearest) continue;
    EarClipper other(loops, Projection::DroppingAxis(normal, drop), indexFrom, gridFrom);
    if (other.Run() && Covers(loops, other, other.Triangles())) return other.TakeTriangles();
  }
  // Folded in every plane: a fan keeps every part of the outline covered.
  return FrontFan(loops[0], normal);
}

}  // namespace substitute
