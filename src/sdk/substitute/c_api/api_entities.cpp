// Entities collections, component instances, definitions, groups and drawing elements.
#include "sdk/su_api.h"
#include "sdk/substitute/c_api/refs.h"

using namespace substitute;

namespace {

// Serves the three number calls; the member pointer picks the list. The output pointer is checked
// first, the other way round from List, so with both arguments null this answers
// SU_ERROR_NULL_POINTER_OUTPUT and List answers SU_ERROR_INVALID_INPUT.
template <typename Item>
SUResult Count(SUEntitiesRef entities, std::vector<Item*> Entities::*list, std::size_t* count) {
  if (count == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (entities.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  *count = (As<Entities>(entities)->*list).size();
  return SU_ERROR_NONE;
}

// Stores at most len references, in list order, and reports how many it stored, not how many
// exist: with 5 items and a len of 3, out gets the first 3 and count is 3. A null array is refused
// even when len is 0.
template <typename Ref, typename Item>
SUResult List(SUEntitiesRef entities, std::vector<Item*> Entities::*list, std::size_t len, Ref out[],
              std::size_t* count) {
  if (entities.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (out == nullptr || count == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  const auto& items = As<Entities>(entities)->*list;
  // Taking the smaller of the two keeps the loop inside both the list and the caller's array.
  const std::size_t n = items.size() < len ? items.size() : len;
  for (std::size_t i = 0; i < n; ++i) out[i] = RefTo<Ref>(items[i]);
  *count = n;
  return SU_ERROR_NONE;
}

}  // namespace

extern "C" {

SUResult SUEntitiesGetNumInstances(SUEntitiesRef entities, size_t* count) {
  return Count(entities, &Entities::instances, count);
}

SUResult SUEntitiesGetInstances(SUEntitiesRef entities, size_t len, SUComponentInstanceRef instances[], size_t* count) {
  return List(entities, &Entities::instances, len, instances, count);
}

SUResult SUEntitiesGetNumGroups(SUEntitiesRef entities, size_t* count) {
  return Count(entities, &Entities::groups, count);
}

SUResult SUEntitiesGetGroups(SUEntitiesRef entities, size_t len, SUGroupRef groups[], size_t* count) {
  return List(entities, &Entities::groups, len, groups, count);
}

SUResult SUEntitiesGetNumFaces(SUEntitiesRef entities, size_t* count) {
  return Count(entities, &Entities::faces, count);
}

SUResult SUEntitiesGetFaces(SUEntitiesRef entities, size_t len, SUFaceRef faces[], size_t* count) {
  return List(entities, &Entities::faces, len, faces, count);
}

SUResult SUComponentInstanceGetDefinition(SUComponentInstanceRef instance, SUComponentDefinitionRef* component) {
  if (instance.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (component == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  // Instances of one definition hand out the same pointer, so a caller can recognise shared
  // geometry by comparing ptr.
  component->ptr = As<ComponentInstance>(instance)->definition;
  return SU_ERROR_NONE;
}

SUResult SUComponentDefinitionGetEntities(SUComponentDefinitionRef comp_def, SUEntitiesRef* entities) {
  if (comp_def.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (entities == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  // Points at the collection inside the definition, so it lasts only as long as the definition
  // does. A definition with nothing in it still gives a set reference, to an empty collection.
  entities->ptr = &As<Definition>(comp_def)->entities;
  return SU_ERROR_NONE;
}

// Copies all 16 values, so the caller may change or multiply its copy without moving the instance.
SUResult SUComponentInstanceGetTransform(SUComponentInstanceRef instance, struct SUTransformation* transform) {
  if (instance.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (transform == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *transform = As<ComponentInstance>(instance)->transform;
  return SU_ERROR_NONE;
}

SUResult SUGroupGetTransform(SUGroupRef group, struct SUTransformation* transform) {
  if (group.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (transform == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *transform = As<Group>(group)->transform;
  return SU_ERROR_NONE;
}

SUResult SUGroupGetEntities(SUGroupRef group, SUEntitiesRef* entities) {
  if (group.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (entities == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  // The group holds its collection itself, so changes to one group's entities do not reach another
  // group, unlike those of a shared definition.
  entities->ptr = &As<Group>(group)->entities;
  return SU_ERROR_NONE;
}

// The pointer must be converted to the DrawingElement type here, while the real type is still
// known. The hidden and material calls receive only an untyped pointer and cannot tell an instance
// from a group or a face.
SUDrawingElementRef SUComponentInstanceToDrawingElement(SUComponentInstanceRef instance) {
  return RefTo<SUDrawingElementRef, DrawingElement>(As<ComponentInstance>(instance));
}

SUDrawingElementRef SUGroupToDrawingElement(SUGroupRef group) {
  return RefTo<SUDrawingElementRef, DrawingElement>(As<Group>(group));
}

SUDrawingElementRef SUFaceToDrawingElement(SUFaceRef face) {
  return RefTo<SUDrawingElementRef, DrawingElement>(As<Face>(face));
}

// Gives the element's own flag only. Whether something that contains it is hidden is for the
// caller to track while walking down the tree.
SUResult SUDrawingElementGetHidden(SUDrawingElementRef elem, bool* hide_flag) {
  if (elem.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (hide_flag == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  *hide_flag = AsDrawingElement(elem)->hidden;
  return SU_ERROR_NONE;
}

// SU_ERROR_NO_DATA when the element has no material of its own.
SUResult SUDrawingElementGetMaterial(SUDrawingElementRef elem, SUMaterialRef* material) {
  if (elem.ptr == nullptr) return SU_ERROR_INVALID_INPUT;
  if (material == nullptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  // For a face this is a different field from the materials of its front and back sides, which
  // have calls of their own.
  Material* own = AsDrawingElement(elem)->material;
  // No container is searched for a material to inherit, and the caller's reference stays
  // unchanged.
  if (own == nullptr) return SU_ERROR_NO_DATA;
  material->ptr = own;
  return SU_ERROR_NONE;
}

}  // extern "C"
