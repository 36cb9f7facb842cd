// SKPExporter's scene walk: depth first, instances, then groups, then faces, composing transforms
// and handing materials down.
#include <algorithm>
#include <vector>

#include "base/numbers/int32_wrap.h"
#include "base/limits.h"
#include "walk/skp_exporter.h"

namespace talvorin {
namespace {

constexpr std::int32_t kPolygonWarning = limits::kPolygonWarning;
constexpr std::int32_t kPolygonLimit = limits::kPolygonLimit;

// The own material if the element has one, else what the enclosing collection inherited.
const SUMaterialRef& MaterialHandedDown(SUDrawingElementRef element, SUMaterialRef& own,
                                        const SUMaterialRef& parentMaterial) {
  own = SU_INVALID;
  return SUDrawingElementGetMaterial(element, &own) == SU_ERROR_NONE ? own : parentMaterial;
}

}  // namespace

bool SKPExporter::Expect(SUResult result) { return ExpectCall(result, unexpectedApiFailures_); }

bool SKPExporter::Step() {
  if (walkBudgetExceeded) return false;
  if (++walkSteps_ <= walkBudget) return true;
  walkBudgetExceeded = true;
  if (observer != nullptr) observer->WalkBudgetExceeded();
  return false;
}

namespace {

// One collection on the walk's path: where its loops stand. The walk keeps these on a stack of its
// own rather than recursing, so that a chain of definitions thousands deep cannot run the thread's
// stack out; the order of visits is the depth-first order of a recursive walk.
struct WalkFrame {
  SUEntitiesRef entities;
  SUTransformation transform;
  SUMaterialRef parentMaterial;
  std::vector<SUComponentInstanceRef> instances;
  std::vector<SUGroupRef> groups;
  bool inGroups = false;
  std::size_t next = 0;
  // Set once for the whole group loop: a group whose query sets nothing keeps the previous group's.
  SUTransformation groupTransform{};
};

}  // namespace

void SKPExporter::ReadEntities(const SUEntitiesRef& entities, const SUTransformation& transform,
                               const SUMaterialRef& parentMaterial) {
  const auto isHidden = [this](SUDrawingElementRef element) {
    bool hidden = false;
    Expect(SUDrawingElementGetHidden(element, &hidden));
    return hidden;
  };
  std::vector<WalkFrame> path;
  // Every output below keeps its preset when a call fails, as for a call that sets nothing.
  const auto enter = [&](SUEntitiesRef children, const SUTransformation& composed, SUMaterialRef handedDown) {
    // A null collection (the top level after a failed open) holds nothing; its queries would fail.
    if (SUIsInvalid(children) || !Step()) return;
    WalkFrame frame{children, composed, handedDown, {}, {}};
    size_t n = 0;
    Expect(SUEntitiesGetNumInstances(children, &n));
    if (n > 0) {
      frame.instances.assign(n, SUComponentInstanceRef SU_INVALID);
      Expect(SUEntitiesGetInstances(children, n, frame.instances.data(), &n));
      frame.instances.resize(std::min(n, frame.instances.size()));
    }
    path.push_back(std::move(frame));
  };

  enter(entities, transform, parentMaterial);
  // Once the budget is spent nothing more is read anywhere, the faces of the collections on the
  // path included: the walk simply ends.
  while (!path.empty() && !walkBudgetExceeded) {
    WalkFrame& top = path.back();
    if (!top.inGroups && top.next < top.instances.size()) {
      if (!Step()) break;
      const SUComponentInstanceRef instance = top.instances[top.next++];
      const SUDrawingElementRef element = SUComponentInstanceToDrawingElement(instance);
      SUMaterialRef own = SU_INVALID;
      const SUMaterialRef handedDown = MaterialHandedDown(element, own, top.parentMaterial);
      SUComponentDefinitionRef definition = SU_INVALID;
      Expect(SUComponentInstanceGetDefinition(instance, &definition));
      SUEntitiesRef children = SU_INVALID;
      Expect(SUComponentDefinitionGetEntities(definition, &children));
      SUTransformation ownTransform{};
      Expect(SUComponentInstanceGetTransform(instance, &ownTransform));
      SUTransformation composed;
      multiplyMatrices(top.transform, ownTransform, composed);
      if (!isHidden(element)) enter(children, composed, handedDown);
      continue;
    }
    if (!top.inGroups) {
      top.inGroups = true;
      top.next = 0;
      size_t n = 0;
      Expect(SUEntitiesGetNumGroups(top.entities, &n));
      if (n > 0) {
        top.groups.assign(n, SUGroupRef SU_INVALID);
        Expect(SUEntitiesGetGroups(top.entities, n, top.groups.data(), &n));
        top.groups.resize(std::min(n, top.groups.size()));
      }
    }
    if (top.next < top.groups.size()) {
      if (!Step()) break;
      const SUGroupRef group = top.groups[top.next++];
      Expect(SUGroupGetTransform(group, &top.groupTransform));
      SUEntitiesRef children = SU_INVALID;
      Expect(SUGroupGetEntities(group, &children));
      const SUDrawingElementRef element = SUGroupToDrawingElement(group);
      SUMaterialRef own = SU_INVALID;
      const SUMaterialRef handedDown = MaterialHandedDown(element, own, top.parentMaterial);
      SUTransformation composed;
      multiplyMatrices(top.transform, top.groupTransform, composed);
      if (!isHidden(element)) enter(children, composed, handedDown);
      continue;
    }
    ReadFaces(top.entities, top.transform, top.parentMaterial);
    path.pop_back();
  }
}

void SKPExporter::ReadFaces(const SUEntitiesRef& entities, const SUTransformation& transform,
                            const SUMaterialRef& parentMaterial) {
  size_t n = 0;
  Expect(SUEntitiesGetNumFaces(entities, &n));
  if (n < 1) return;
  std::vector<SUFaceRef>& faces = faceList_;
  faces.assign(n, SUFaceRef SU_INVALID);
  Expect(SUEntitiesGetFaces(entities, n, faces.data(), &n));
  // The count only grows: it stops at the largest 32-bit value instead of wrapping below the
  // limits, so the limit bounds the output whatever the model.
  faceCount = SaturatingAdd(faceCount, n);
  if (faceCount > kPolygonLimit) {
    polygonLimitExceeded = true;
    if (observer != nullptr) observer->PolygonLimitReached();
    return;
  }
  if (faceCount > kPolygonWarning && !polygonWarningShown) {
    if (observer != nullptr) observer->PolygonWarning();
    polygonWarningShown = true;
  }
  for (size_t i = 0; i < n && i < faces.size(); ++i) {
    if (observer != nullptr) observer->FaceRead(FaceVisit{faces[i], parentMaterial, transform});
    ReadFace(faces[i], parentMaterial, transform);
  }
}

}  // namespace talvorin
