// The scene walk: depth first, instances, then groups, then faces, composing transforms and
// handing materials down.
#include <vector>

#include "base/int32_wrap.h"
#include "walk/skp_exporter.h"

namespace talvorin {
namespace {

constexpr std::int32_t kPolygonWarning = 50000;
constexpr std::int32_t kPolygonLimit = 200000;

// The own material if the element has one, else what the enclosing collection inherited.
const SUMaterialRef& MaterialHandedDown(SUDrawingElementRef element, SUMaterialRef& own,
                                        const SUMaterialRef& parentMaterial) {
  own = SU_INVALID;
  return SUDrawingElementGetMaterial(element, &own) == SU_ERROR_NONE ? own : parentMaterial;
}

}  // namespace

bool SKPExporter::Expect(SUResult result) {
  if (result == SU_ERROR_NONE) return true;
  ++unexpectedApiFailures_;
  return false;
}

bool SKPExporter::Step() {
  if (walkBudgetExceeded) return false;
  if (++walkSteps_ <= walkBudget) return true;
  walkBudgetExceeded = true;
  if (observer != nullptr) observer->WalkBudgetExceeded();
  return false;
}

void SKPExporter::ReadEntities(const SUEntitiesRef& entities, const SUTransformation& transform,
                               const SUMaterialRef& parentMaterial) {
  // A null collection (the top level after a failed open) holds nothing; its queries would fail.
  if (SUIsInvalid(entities) || !Step()) return;
  const auto isHidden = [this](SUDrawingElementRef element) {
    bool hidden = false;
    Expect(SUDrawingElementGetHidden(element, &hidden));
    return hidden;
  };

  // Every output below keeps its preset when a call fails, as for a call that sets nothing.
  size_t n = 0;
  Expect(SUEntitiesGetNumInstances(entities, &n));
  if (n > 0) {
    std::vector<SUComponentInstanceRef> instances(n, SUComponentInstanceRef SU_INVALID);
    Expect(SUEntitiesGetInstances(entities, n, instances.data(), &n));
    for (size_t i = 0; i < n && i < instances.size(); ++i) {
      if (!Step()) return;
      const SUDrawingElementRef element = SUComponentInstanceToDrawingElement(instances[i]);
      SUMaterialRef own = SU_INVALID;
      const SUMaterialRef& handedDown = MaterialHandedDown(element, own, parentMaterial);
      SUComponentDefinitionRef definition = SU_INVALID;
      Expect(SUComponentInstanceGetDefinition(instances[i], &definition));
      SUEntitiesRef children = SU_INVALID;
      Expect(SUComponentDefinitionGetEntities(definition, &children));
      SUTransformation own_transform{};
      Expect(SUComponentInstanceGetTransform(instances[i], &own_transform));
      SUTransformation composed;
      multiplyMatrices(transform, own_transform, composed);
      if (!isHidden(element)) ReadEntities(children, composed, handedDown);
    }
  }

  n = 0;
  Expect(SUEntitiesGetNumGroups(entities, &n));
  if (n > 0) {
    std::vector<SUGroupRef> groups(n, SUGroupRef SU_INVALID);
    Expect(SUEntitiesGetGroups(entities, n, groups.data(), &n));
    // Set once for the whole loop: a group whose query sets nothing keeps the previous group's.
    SUTransformation groupTransform{};
    for (size_t i = 0; i < n && i < groups.size(); ++i) {
      if (!Step()) return;
      Expect(SUGroupGetTransform(groups[i], &groupTransform));
      SUEntitiesRef children = SU_INVALID;
      Expect(SUGroupGetEntities(groups[i], &children));
      const SUDrawingElementRef element = SUGroupToDrawingElement(groups[i]);
      SUMaterialRef own = SU_INVALID;
      const SUMaterialRef& handedDown = MaterialHandedDown(element, own, parentMaterial);
      SUTransformation composed;
      multiplyMatrices(transform, groupTransform, composed);
      if (!isHidden(element)) ReadEntities(children, composed, handedDown);
    }
  }

  if (walkBudgetExceeded) return;  // spent below this collection: its faces are not read either

  n = 0;
  Expect(SUEntitiesGetNumFaces(entities, &n));
  if (n < 1) return;
  std::vector<SUFaceRef> faces(n, SUFaceRef SU_INVALID);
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
