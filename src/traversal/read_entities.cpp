// The scene walk: depth first, instances, then groups, then faces, composing transforms and
// handing materials down.
#include <vector>

#include "traversal/int32_wrap.h"
#include "traversal/skp_exporter.h"
#include "traversal/wide_text.h"

namespace talvorin {
namespace {

// Both thresholds are compared with a strict >, so exactly 50 000 faces give no warning and
// exactly 200 000 are still read.
constexpr std::int32_t kPolygonWarning = 50000;
constexpr std::int32_t kPolygonLimit = 200000;
constexpr char kLimitCaption[] = "TALVORIN Import";
constexpr char kLimitText[] = "This model exceeds the 200 000 polygon limit and can not be imported.";
constexpr char kWarningText[] =
    "This model has more than 50 000 polygons. Some computer might difficulties opening this file.";

// The own material if the element has one, else what the enclosing collection inherited.
const SUMaterialRef& MaterialHandedDown(SUDrawingElementRef element, SUMaterialRef& own,
                                        const SUMaterialRef& parentMaterial) {
  // The result refers to the caller's `own` or to `parentMaterial`, not to a copy, so `own` has to
  // outlive the recursive call that receives it.
  own = SU_INVALID;
  return SUDrawingElementGetMaterial(element, &own) == SU_ERROR_NONE ? own : parentMaterial;
}

bool IsHidden(SUDrawingElementRef element) {
  // An element whose query sets nothing counts as visible.
  bool hidden = false;
  SUDrawingElementGetHidden(element, &hidden);
  return hidden;
}

}  // namespace

void SKPExporter::ShowLimitMessage(const char* text) {
  // Without a sink the text is dropped, but the limit still holds: the caller sets its flag and
  // returns either way.
  if (messages != nullptr) messages->ShowMessage(Widen(text), Widen(kLimitCaption), kErrorBoxStyle);
}

void SKPExporter::ReadEntities(const SUEntitiesRef& entities, const SUTransformation& transform,
                               const SUMaterialRef& parentMaterial) {
  size_t n = 0;
  SUEntitiesGetNumInstances(entities, &n);
  if (n > 0) {
    std::vector<SUComponentInstanceRef> instances(n, SUComponentInstanceRef SU_INVALID);
    SUEntitiesGetInstances(entities, n, instances.data(), &n);
    for (size_t i = 0; i < n && i < instances.size(); ++i) {
      const SUDrawingElementRef element = SUComponentInstanceToDrawingElement(instances[i]);
      SUMaterialRef own = SU_INVALID;
      const SUMaterialRef& handedDown = MaterialHandedDown(element, own, parentMaterial);
      SUComponentDefinitionRef definition = SU_INVALID;
      SUComponentInstanceGetDefinition(instances[i], &definition);
      SUEntitiesRef children = SU_INVALID;
      SUComponentDefinitionGetEntities(definition, &children);
      SUTransformation own_transform{};
      SUComponentInstanceGetTransform(instances[i], &own_transform);
      SUTransformation composed;
      // The parent's transform stands on the left, so a point goes through the instance's own
      // transform first, then through those above it.
      multiplyMatrices(transform, own_transform, composed);
      // Hiding an instance skips its whole subtree, whose faces then never reach `faceCount`.
      if (!IsHidden(element)) ReadEntities(children, composed, handedDown);
    }
  }

  // `n` still holds the instance count; cleared, it cannot pass for a number of groups if the
  // query sets nothing.
  n = 0;
  SUEntitiesGetNumGroups(entities, &n);
  if (n > 0) {
    std::vector<SUGroupRef> groups(n, SUGroupRef SU_INVALID);
    SUEntitiesGetGroups(entities, n, groups.data(), &n);
    // Set once for the whole loop: a group whose query sets nothing keeps the previous group's.
    SUTransformation groupTransform{};
    for (size_t i = 0; i < n && i < groups.size(); ++i) {
      SUGroupGetTransform(groups[i], &groupTransform);
      SUEntitiesRef children = SU_INVALID;
      SUGroupGetEntities(groups[i], &children);
      const SUDrawingElementRef element = SUGroupToDrawingElement(groups[i]);
      SUMaterialRef own = SU_INVALID;
      const SUMaterialRef& handedDown = MaterialHandedDown(element, own, parentMaterial);
      SUTransformation composed;
      multiplyMatrices(transform, groupTransform, composed);
      if (!IsHidden(element)) ReadEntities(children, composed, handedDown);
    }
  }

  n = 0;
  SUEntitiesGetNumFaces(entities, &n);
  if (n < 1) return;
  std::vector<SUFaceRef> faces(n, SUFaceRef SU_INVALID);
  SUEntitiesGetFaces(entities, n, faces.data(), &n);
  // The whole list is counted before any face is read: at 199 990, a collection of 20 makes 200
  // 010 and none of its faces is converted.
  faceCount = WrappingAdd(faceCount, Low32(n));
  if (faceCount > kPolygonLimit) {
    polygonLimitExceeded = true;
    ShowLimitMessage(kLimitText);
    // Only this collection ends here. The callers go on with its siblings, and while the count
    // stays above the limit, each later collection with faces shows the message again.
    return;
  }
  // A count that jumps from 40 000 past 200 000 has already returned above, without this warning.
  if (faceCount > kPolygonWarning && !polygonWarningShown) {
    ShowLimitMessage(kWarningText);
    polygonWarningShown = true;
  }
  for (size_t i = 0; i < n && i < faces.size(); ++i) {
    // The visit holds references into `faces` and to this call's arguments, so a listener must
    // copy what it wants to keep.
    if (faceListener) faceListener(FaceVisit{faces[i], parentMaterial, transform});
    ReadFace(faces[i], parentMaterial, transform);
  }
}

}  // namespace talvorin
