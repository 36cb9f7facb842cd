#include "sdk/substitute/loading/skp/archive/model_dat.h"

#include "sdk/substitute/loading/skp/skp_transform.h"
#include "sdk/substitute/loading/skp/smooth_edges.h"
#include "sdk/substitute/loading/skp/texture_projection.h"
#include "sdk/substitute/scene/definition_cycles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace substitute {
namespace {

// The tags that the reader follows. The rest (styles, scenes, attributes, layers, curves, text,
// dimensions...) have nothing that the converter draws and are passed over whole.
enum Tag : std::uint16_t {
  kModel = 500,
  kEntitiesOfModel = 502,
  kMaterialsOfModel = 503,
  kDefinitionsOfModel = 505,
  kEntityId = 1500,
  kEntityInfo = 1501,
  kEntityIdValue = 1502,
  kProperties = 2000,
  kPropertyMaterial = 2001,
  kPropertyFlags = 2003,
  kVertex = 2500,
  kVertexPosition = 2501,
  kEdge = 3000,
  kEdgeStart = 3001,
  kEdgeEnd = 3002,
  kFace = 3500,
  kFacePlane = 3501,
  kFaceLoops = 3502,
  kFaceBackMaterial = 3503,
  kCoedge = 4000,
  kCoedgeEdge = 4001,
  kCoedgeReversed = 4002,
  kLoop = 4500,
  kLoopCoedges = 4501,
  kEntities = 5000,
  kVertices = 5001,
  kEdges = 5002,
  kFaces = 5003,
  kInstances = 5004,
  kGroups = 5005,
  // Lists of what the walk does not draw, passed over: the order of the entities, images (pictures),
  // guide points, guide lines, curves, arcs, dimensions, and lists seen only empty.
  kEntityOrder = 5006,
  kImages = 5008,
  kGuidePoints = 5009,
  kGuideLines = 5010,
  kCurves = 5014,
  kArcs = 5015,
  kDimensions = 5017,
  kPassedOver19 = 5019,
  kPassedOver22 = 5022,
  kPassedOver23 = 5023,
  kPassedOver24 = 5024,
  kDefinition = 5500,
  kDefinitionName = 5502,
  kDefinitionList = 6000,
  kDefinitionItems = 6001,
  kInstance = 6500,
  kInstanceTransform = 6502,
  kInstanceDefinition = 6503,
  kGroup = 7500,  // a group: the record of its placement, inside
  kMaterialList = 12500,
  kMaterialItems = 12501,
  kMaterial = 13000,
  kMaterialName = 13004,
  // Where a face's textures are positioned: entity info → 14001 → 14002 → 10000, then each side
  // (10001 front, 10002 back) → 10003 → 10005, a 3 x 3 matrix.
  kTextureInfo = 14001,
  kTextureInfoItems = 14002,
  kTexturePositions = 10000,
  kFrontPosition = 10001,
  kBackPosition = 10002,
  kPositionHolder = 10003,
  kPositionMatrix = 10005,
};

// The hidden flag among a drawing element's flags (which are 6 for a plain one), and an edge's
// smooth flag: the faces on both sides of a smooth edge are shaded as one surface.
constexpr std::uint64_t kHiddenFlag = 0x01;
constexpr std::uint64_t kSmoothFlag = 0x10;

struct Edge {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Values by entity id: added in the file's order (which is the ids' order in the files seen, so
// that sealing seldom sorts), then found by binary search. Saves a node allocation per vertex.
// SketchUp numbers its entities densely: where the ids span no more than a few times their count,
// a table by id finds each at once (every corner of every loop looks up its edge and vertex).
template <typename T>
class ById {
 public:
  void Clear() {
    items_.clear();
    table_.clear();
  }
  void Add(std::uint64_t id, const T& value) { items_.emplace_back(id, value); }
  // Ready for finding; false when two items have one id.
  [[nodiscard]] bool Seal() {
    const auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(items_.begin(), items_.end(), byId)) std::stable_sort(items_.begin(), items_.end(), byId);
    const bool distinct = std::adjacent_find(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
                            return a.first == b.first;
                          }) == items_.end();
    constexpr std::uint64_t kSpread = 4;
    if (distinct && !items_.empty() && items_.back().first - items_.front().first < kSpread * items_.size()) {
      first_ = items_.front().first;
      table_.assign(static_cast<std::size_t>(items_.back().first - first_ + 1), 0);
      for (std::size_t i = 0; i < items_.size(); ++i) {
        table_[static_cast<std::size_t>(items_[i].first - first_)] = static_cast<std::uint32_t>(i + 1);
      }
    }
    return distinct;
  }
  [[nodiscard]] const T* Find(std::uint64_t id) const {
    if (!table_.empty()) {
      if (id < first_ || id - first_ >= table_.size()) return nullptr;
      const std::uint32_t at = table_[static_cast<std::size_t>(id - first_)];
      return at != 0 ? &items_[at - 1].second : nullptr;
    }
    const auto at = std::lower_bound(items_.begin(), items_.end(), id,
                                     [](const auto& item, std::uint64_t key) { return item.first < key; });
    return at != items_.end() && at->first == id ? &at->second : nullptr;
  }

 private:
  std::vector<std::pair<std::uint64_t, T>> items_;
  std::uint64_t first_ = 0;
  std::vector<std::uint32_t> table_;  // by id - first_: the item's place + 1; 0: none
};

class ModelReader {
 public:
  ModelReader(const MaterialNamed& materialNamed, Scene& scene) : materialNamed_(materialNamed), scene_(scene) {}

  bool Read(Bytes modelDat) {
    TlvRecords top(modelDat);
    TlvRecord model;
    if (!top.Next(model) || model.tag != kModel) return Fail("its model.dat does not hold a model");
    if (const std::optional<Bytes> materials = Find(model.value, kMaterialsOfModel)) {
      if (!ReadMaterials(*materials)) return false;
    }
    if (const std::optional<Bytes> definitions = Find(model.value, kDefinitionsOfModel)) {
      if (!ReadDefinitions(*definitions)) return false;
    }
    const std::optional<Bytes> root = Find(model.value, kEntitiesOfModel);
    const std::optional<Bytes> entities = root ? Find(*root, kEntities) : std::nullopt;
    if (!entities) return Fail("its model.dat has no top-level entities");
    placing_ = nullptr;
    if (!ReadEntities(*entities, scene_.root)) return false;
    // A record that did not fit may have hidden others: nothing is read past damage.
    if (damaged_) return Damaged("a record runs past the one it is in");
    // Checked before groups are filled: a group lists its definition's entities as its own.
    if (HasPlacementCycle(placed_)) {
      placesItself = true;
      return false;
    }
    FillGroups();
    return true;
  }

  std::string why;
  bool placesItself = false;

 private:
  bool Fail(std::string reason) {
    why = std::move(reason);
    return false;
  }
  bool Damaged(const char* what) { return Fail(std::string("its model.dat is damaged (") + what + ")"); }

  std::optional<Bytes> Find(Bytes container, std::uint16_t tag) { return FindRecord(container, tag, &damaged_); }

  // An entity's id: in its own id record or in that of its properties.
  std::optional<std::uint64_t> IdOf(Bytes entity) {
    std::optional<Bytes> holder = Find(entity, kEntityId);
    if (!holder) {
      if (const std::optional<Bytes> properties = Find(entity, kProperties)) holder = Find(*properties, kEntityId);
    }
    if (!holder) return std::nullopt;
    return IdIn(*holder);
  }

  // The id an id record holds.
  std::optional<std::uint64_t> IdIn(Bytes holder) {
    const std::optional<Bytes> value = Find(holder, kEntityIdValue);
    return value ? ShortInteger(*value) : std::nullopt;
  }

  // Runs `each` on every record of `tag` in `list`; false when the list is damaged or `each`
  // says so.
  template <typename Each>
  bool ForEach(Bytes list, std::uint16_t tag, Each&& each) {
    TlvRecords records(list);
    TlvRecord record;
    while (records.Next(record)) {
      if (record.tag == tag && !each(record.value)) return false;
    }
    return !records.Damaged() || Damaged("a record runs past the one it is in");
  }

  bool ReadMaterials(Bytes materials) {
    const std::optional<Bytes> list = Find(materials, kMaterialList);
    const std::optional<Bytes> items = list ? Find(*list, kMaterialItems) : std::nullopt;
    if (!items) return true;
    return ForEach(*items, kMaterial, [&](Bytes material) {
      const std::optional<std::uint64_t> id = IdOf(material);
      const std::optional<Bytes> name = Find(material, kMaterialName);
      if (!id || !name) return Damaged("a material has no id or name");
      // Null only where the material's own file cannot be read: the reason is the caller's.
      Material* found = materialNamed_(std::string_view(reinterpret_cast<const char*>(name->data()), name->size()));
      if (found == nullptr) return false;
      materials_[*id] = found;
      return true;
    });
  }

  bool ReadDefinitions(Bytes definitions) {
    const std::optional<Bytes> list = Find(definitions, kDefinitionList);
    const std::optional<Bytes> items = list ? Find(*list, kDefinitionItems) : std::nullopt;
    if (!items) return true;
    // Made first, filled after: an instance may place a definition that comes later in the list.
    std::vector<std::pair<Definition*, Bytes>> made;
    const bool listed = ForEach(*items, kDefinition, [&](Bytes definition) {
      const std::optional<Bytes> entities = Find(definition, kEntities);
      const std::optional<std::uint64_t> id = entities ? IdOf(*entities) : std::nullopt;
      if (!id) return Damaged("a component definition has no entities or id");
      Definition* made_definition = scene_.AddDefinition();
      if (const std::optional<Bytes> name = Find(definition, kDefinitionName)) {
        made_definition->name.assign(reinterpret_cast<const char*>(name->data()), name->size());
      }
      if (!definitions_.emplace(*id, made_definition).second) return Damaged("two component definitions have one id");
      indexOf_.emplace(made_definition, static_cast<std::uint32_t>(indexOf_.size()));
      made.emplace_back(made_definition, *entities);
      return true;
    });
    if (!listed) return false;
    placed_.resize(made.size());
    for (std::size_t d = 0; d < made.size(); ++d) {
      placing_ = &placed_[d];
      if (!ReadEntities(made[d].second, made[d].first->entities)) return false;
    }
    return true;
  }

  // The lists of an entities record, found in one pass over it. A list of a kind the reader does
  // not know refuses the model, where it holds anything: what it holds might be drawn.
  struct EntityLists {
    std::optional<Bytes> vertices, edges, faces, instances, groups;
  };
  bool ListsOf(Bytes entities, EntityLists& lists) {
    TlvRecords records(entities);
    TlvRecord record;
    while (records.Next(record)) {
      switch (record.tag) {
        // The first of each, as FindRecord takes it.
        case kVertices: lists.vertices = lists.vertices.value_or(record.value); break;
        case kEdges: lists.edges = lists.edges.value_or(record.value); break;
        case kFaces: lists.faces = lists.faces.value_or(record.value); break;
        case kInstances: lists.instances = lists.instances.value_or(record.value); break;
        case kGroups: lists.groups = lists.groups.value_or(record.value); break;
        case kEntityId:
        case kProperties:
        case kEntityOrder:
        case kImages:
        case kGuidePoints:
        case kGuideLines:
        case kCurves:
        case kArcs:
        case kDimensions:
        case kPassedOver19:
        case kPassedOver22:
        case kPassedOver23:
        case kPassedOver24: break;
        default:
          if (!record.value.empty()) {
            return Fail("its model.dat holds entities of a kind the reader does not know (record " +
                        std::to_string(record.tag) + ")");
          }
      }
    }
    return !records.Damaged() || Damaged("a record runs past the one it is in");
  }

  bool ReadEntities(Bytes entities, Entities& into) {
    vertices_.Clear();
    edges_.Clear();
    smoothEdges_.clear();
    EntityLists lists;
    if (!ListsOf(entities, lists)) return false;
    // Vertices and edges are most of a model's records: each is read in one pass over its own.
    if (const std::optional<Bytes> vertices = lists.vertices) {
      const bool read = ForEach(*vertices, kVertex, [&](Bytes vertex) {
        const auto [holder, position] = FindRecords<2>(vertex, {kEntityId, kVertexPosition}, &damaged_);
        const std::optional<std::uint64_t> id = holder ? IdIn(*holder) : std::nullopt;
        double xyz[3];
        if (!id || !position || !ReadDoubles(*position, xyz, 3)) return Damaged("a vertex has no id or position");
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return Damaged("a vertex is not a point");
        vertices_.Add(*id, SUPoint3D{xyz[0], xyz[1], xyz[2]});
        return true;
      });
      if (!read) return false;
      if (!vertices_.Seal()) return Damaged("two vertices have one id");
    }
    if (const std::optional<Bytes> edges = lists.edges) {
      const bool read = ForEach(*edges, kEdge, [&](Bytes edge) {
        const auto [properties, start, end] = FindRecords<3>(edge, {kProperties, kEdgeStart, kEdgeEnd}, &damaged_);
        if (!properties) return Damaged("an edge has no id or ends");
        const auto [holder, flagsValue] = FindRecords<2>(*properties, {kEntityId, kPropertyFlags}, &damaged_);
        const std::optional<std::uint64_t> id = holder ? IdIn(*holder) : std::nullopt;
        const std::optional<std::uint64_t> from = start ? ShortInteger(*start) : std::nullopt;
        const std::optional<std::uint64_t> to = end ? ShortInteger(*end) : std::nullopt;
        const std::optional<std::uint64_t> flags = flagsValue ? ShortInteger(*flagsValue) : std::optional<std::uint64_t>(0);
        if (!id || !from || !to || !flags) return Damaged("an edge has no id or ends");
        const Edge ends{*from, *to};
        edges_.Add(*id, ends);
        if ((*flags & kSmoothFlag) != 0) smoothEdges_[*id] = SmoothEdge{ends.start, ends.end};
        return true;
      });
      if (!read) return false;
      if (!edges_.Seal()) return Damaged("two edges have one id");
    }
    if (const std::optional<Bytes> faces = lists.faces) {
      corners_.clear();
      if (!ForEach(*faces, kFace, [&](Bytes face) { return ReadFace(face, into); })) return false;
      ShadeSmoothEdges(corners_, smoothEdges_);
    }
    // Component instances and groups have lists of their own, as the SDK lists them. A group's
    // placement is an instance's record inside its own, placing the definition of its entities.
    if (lists.instances &&
        !ForEach(*lists.instances, kInstance, [&](Bytes instance) { return ReadInstance(instance, into, false); })) {
      return false;
    }
    if (lists.groups) {
      const bool read = ForEach(*lists.groups, kGroup, [&](Bytes group) {
        return ForEach(group, kInstance, [&](Bytes instance) { return ReadInstance(instance, into, true); });
      });
      if (!read) return false;
    }
    return true;
  }

  // Each group holds its definition's entities as its own (the same faces, listed again), once
  // every definition is read.
  void FillGroups() {
    for (const auto& [group, definition] : groups_) group->entities = definition->entities;
  }

  // A drawing element's own material and hidden flag (and all its flags), from its properties.
  bool ReadProperties(const std::optional<Bytes>& properties, Material*& material, bool& hidden) {
    if (!properties) return true;
    const auto [flags, id] = FindRecords<2>(*properties, {kPropertyFlags, kPropertyMaterial}, &damaged_);
    if (flags) {
      const std::optional<std::uint64_t> value = ShortInteger(*flags);
      if (!value) return Damaged("an entity's flags are unreadable");
      hidden = (*value & kHiddenFlag) != 0;
    }
    return !id || MaterialOf(*id, material);
  }

  bool MaterialOf(Bytes idValue, Material*& material) {
    const std::optional<std::uint64_t> id = ShortInteger(idValue);
    const auto found = id ? materials_.find(*id) : materials_.end();
    if (found == materials_.end()) return Damaged("an entity's material is not among the model's materials");
    material = found->second;
    return true;
  }

  bool ReadLoop(Bytes loop, CompactVector<SUPoint3D>& points, FaceCorners& corners) {
    const std::optional<Bytes> coedges = Find(loop, kLoopCoedges);
    if (!coedges) return Damaged("a face's loop has no edges");
    const bool read = ForEach(*coedges, kCoedge, [&](Bytes coedge) {
      const auto [edgeId, reversedValue] = FindRecords<2>(coedge, {kCoedgeEdge, kCoedgeReversed}, &damaged_);
      const std::optional<std::uint64_t> id = edgeId ? ShortInteger(*edgeId) : std::nullopt;
      const std::optional<std::uint64_t> reversed = reversedValue ? ShortInteger(*reversedValue) : std::optional<std::uint64_t>(0);
      if (!id || !reversed) return Damaged("a face's loop uses an edge that is not there");
      const std::uint64_t usedEdge = *id;
      const Edge* edge = edges_.Find(usedEdge);
      if (edge == nullptr) return Damaged("a face's loop uses an edge that is not there");
      // A loop runs along each of its edges forwards or backwards: it leaves from the end that
      // comes first in its direction.
      const std::uint64_t vertexId = *reversed != 0 ? edge->end : edge->start;
      const SUPoint3D* vertex = vertices_.Find(vertexId);
      if (vertex == nullptr) return Damaged("an edge ends at a vertex that is not there");
      points.push_back(*vertex);
      corners.vertices.push_back(vertexId);
      corners.edges.push_back(usedEdge);
      return true;
    });
    if (!read) return false;
    if (points.size() < 3) return Damaged("a face's loop has fewer than three edges");
    return true;
  }

  bool ReadFace(Bytes record, Entities& into) {
    // Each of the face's records read in one pass over them.
    const auto [loops, properties, back, planeValue] =
        FindRecords<4>(record, {kFaceLoops, kProperties, kFaceBackMaterial, kFacePlane}, &damaged_);
    if (!loops) return Damaged("a face has no loops");
    Face* face = scene_.AddFace(into);
    if (!ReadProperties(properties, face->front.material, face->hidden)) return false;
    if (back && !MaterialOf(*back, face->back.material)) return false;
    // A side painted with its own material shows it; one without shows what the face inherits.
    face->front.affine = face->front.material != nullptr;
    face->back.affine = face->back.material != nullptr;
    // The corners are kept for shading along smooth edges; a list without any (edges come before
    // faces) reuses one record instead of keeping two lists per face.
    FaceCorners& corners = smoothEdges_.empty() ? scratchCorners_ : corners_.emplace_back();
    corners.vertices.clear();
    corners.edges.clear();
    corners.face = face;
    double plane[4];
    if (planeValue && ReadDoubles(*planeValue, plane, 4)) {
      corners.normal = {plane[0], plane[1], plane[2]};
    }
    // The outer loop comes first, then the holes.
    bool outer = true;
    const bool read = ForEach(*loops, kLoop, [&](Bytes loop) {
      CompactVector<SUPoint3D>& points = outer ? face->outer : face->holes.emplace_back();
      outer = false;
      return ReadLoop(loop, points, corners);
    });
    if (!read) return false;
    if (outer) return Damaged("a face has no loops");
    const auto [frontPosition, backPosition] = PositionsOf(properties);
    ProjectTextures(*face, corners.normal, frontPosition, backPosition);
    return true;
  }

  // Where the face's textures are positioned, side by side; nothing for a side placed by default
  // (or whose matrix is not nine doubles).
  std::array<std::optional<TexturePosition>, 2> PositionsOf(const std::optional<Bytes>& properties) {
    std::optional<Bytes> at = properties;
    for (const std::uint16_t tag : {kEntityId, kEntityInfo, kTextureInfo, kTextureInfoItems, kTexturePositions}) {
      if (at) at = Find(*at, tag);
    }
    std::array<std::optional<TexturePosition>, 2> positions;
    if (!at) return positions;
    const auto [front, back] = FindRecords<2>(*at, {kFrontPosition, kBackPosition}, &damaged_);
    const std::optional<Bytes> sides[2] = {front, back};
    for (int side = 0; side < 2; ++side) {
      const std::optional<Bytes> holder = sides[side] ? Find(*sides[side], kPositionHolder) : std::nullopt;
      const std::optional<Bytes> matrix = holder ? Find(*holder, kPositionMatrix) : std::nullopt;
      TexturePosition values;
      if (matrix && ReadDoubles(*matrix, values.data(), values.size())) positions[static_cast<std::size_t>(side)] = values;
    }
    return positions;
  }

  bool ReadInstance(Bytes record, Entities& into, bool group) {
    const auto [definitionValue, transformValue, properties] =
        FindRecords<3>(record, {kInstanceDefinition, kInstanceTransform, kProperties}, &damaged_);
    const std::optional<std::uint64_t> definitionId = definitionValue ? ShortInteger(*definitionValue) : std::nullopt;
    const auto definition = definitionId ? definitions_.find(*definitionId) : definitions_.end();
    if (definition == definitions_.end()) return Damaged("a component instance places a definition that is not there");
    if (placing_ != nullptr) placing_->push_back(indexOf_.at(definition->second));
    std::array<double, 13> stored;
    if (!transformValue || !ReadDoubles(*transformValue, stored.data(), stored.size())) {
      return Damaged("a component instance has no transformation");
    }
    const std::optional<SUTransformation> transform = SkpTransform(stored);
    if (!transform) return Damaged("a component instance's transformation is not finite or has a scale of 0");
    if (group) {
      Group* made = scene_.AddGroup(into);
      made->transform = *transform;
      groups_.emplace_back(made, definition->second);
      return ReadProperties(properties, made->material, made->hidden);
    }
    ComponentInstance* instance = scene_.AddInstance(into);
    instance->definition = definition->second;
    instance->transform = *transform;
    return ReadProperties(properties, instance->material, instance->hidden);
  }

  const MaterialNamed& materialNamed_;
  Scene& scene_;
  std::unordered_map<std::uint64_t, Material*> materials_;
  std::unordered_map<std::uint64_t, Definition*> definitions_;
  std::vector<std::pair<Group*, const Definition*>> groups_;
  // The definitions that each definition places, by their places in the list, to find one that
  // places itself; `placing_` is the list of the definition being read (null: the model's own).
  std::unordered_map<const Definition*, std::uint32_t> indexOf_;
  std::vector<std::vector<std::uint32_t>> placed_;
  std::vector<std::uint32_t>* placing_ = nullptr;
  ById<SUPoint3D> vertices_;
  ById<Edge> edges_;
  std::unordered_map<std::uint64_t, SmoothEdge> smoothEdges_;
  std::vector<FaceCorners> corners_;
  FaceCorners scratchCorners_;
  bool damaged_ = false;
};

}  // namespace

bool ReadModelDat(Bytes modelDat, const MaterialNamed& materialNamed, Scene& scene, std::string& why,
                  bool& placesItself) {
  ModelReader reader(materialNamed, scene);
  if (reader.Read(modelDat)) return true;
  why = std::move(reader.why);
  placesItself = reader.placesItself;
  return false;
}

}  // namespace substitute
