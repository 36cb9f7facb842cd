// The SketchUp C API operations that the converter calls, with the signatures of the public
// documentation. Implemented by the vendor's library or by our substitute (substitute/).
#pragma once

#include <stdbool.h>

#include "sdk/su_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Start and end of use.
void SUInitialize(void);
// Ends what SUInitialize began; the other calls belong between the two.
void SUTerminate(void);

// Model. The path is UTF-8.
SUResult SUModelCreateFromFile(SUModelRef* model, const char* file_path);
// Entities, faces and materials reached through the model belong to it, so their references must
// not be used after this.
SUResult SUModelRelease(SUModelRef* model);
SUResult SUModelGetEntities(SUModelRef model, SUEntitiesRef* entities);

// Entities collections.
SUResult SUEntitiesGetNumInstances(SUEntitiesRef entities, size_t* count);
// Ask for the number first, then pass an array with room for len references; count receives how
// many were stored, which is fewer than the collection holds when len is too small.
SUResult SUEntitiesGetInstances(SUEntitiesRef entities, size_t len, SUComponentInstanceRef instances[], size_t* count);
SUResult SUEntitiesGetNumGroups(SUEntitiesRef entities, size_t* count);
SUResult SUEntitiesGetGroups(SUEntitiesRef entities, size_t len, SUGroupRef groups[], size_t* count);
SUResult SUEntitiesGetNumFaces(SUEntitiesRef entities, size_t* count);
SUResult SUEntitiesGetFaces(SUEntitiesRef entities, size_t len, SUFaceRef faces[], size_t* count);

// Component instances, definitions and groups.
SUResult SUComponentInstanceGetDefinition(SUComponentInstanceRef instance, SUComponentDefinitionRef* component);
// All instances of a definition share these entities, so each instance's own transform has to be
// applied to them.
SUResult SUComponentDefinitionGetEntities(SUComponentDefinitionRef comp_def, SUEntitiesRef* entities);
SUResult SUComponentInstanceGetTransform(SUComponentInstanceRef instance, struct SUTransformation* transform);
SUResult SUGroupGetTransform(SUGroupRef group, struct SUTransformation* transform);
// A group leads straight to its entities, with no definition to fetch in between.
SUResult SUGroupGetEntities(SUGroupRef group, SUEntitiesRef* entities);

// Drawing elements.
SUDrawingElementRef SUComponentInstanceToDrawingElement(SUComponentInstanceRef instance);
// The conversions return a reference and not an SUResult. They give another view of the same
// object, so there is nothing extra to release.
SUDrawingElementRef SUGroupToDrawingElement(SUGroupRef group);
SUDrawingElementRef SUFaceToDrawingElement(SUFaceRef face);
SUResult SUDrawingElementGetHidden(SUDrawingElementRef elem, bool* hide_flag);
// SU_ERROR_NO_DATA is an ordinary answer here: the element has no material of its own.
SUResult SUDrawingElementGetMaterial(SUDrawingElementRef elem, SUMaterialRef* material);

// Faces.
SUResult SUFaceGetNumVertices(SUFaceRef face, size_t* count);
// Front and back are asked for separately, and either side may have no material, again
// SU_ERROR_NO_DATA.
SUResult SUFaceGetFrontMaterial(SUFaceRef face, SUMaterialRef* material);
SUResult SUFaceGetBackMaterial(SUFaceRef face, SUMaterialRef* material);
// Where the mapping is not affine, q varies over the face, and s and t have to be divided by it.
SUResult SUFaceIsFrontMaterialAffine(SUFaceRef face, bool* is_affine);
SUResult SUFaceIsBackMaterialAffine(SUFaceRef face, bool* is_affine);

// Tessellation.
SUResult SUMeshHelperCreate(SUMeshHelperRef* mesh_ref, SUFaceRef face_ref);
// The substitute refuses an unset texture writer and otherwise does the same as
// SUMeshHelperCreate.
SUResult SUMeshHelperCreateWithTextureWriter(SUMeshHelperRef* mesh_ref, SUFaceRef face_ref,
                                             SUTextureWriterRef texture_writer_ref);
// Takes a pointer to the reference so that the reference can be unset as the helper goes.
SUResult SUMeshHelperRelease(SUMeshHelperRef* mesh_ref);
SUResult SUMeshHelperGetNumTriangles(SUMeshHelperRef mesh_ref, size_t* count);
SUResult SUMeshHelperGetNumVertices(SUMeshHelperRef mesh_ref, size_t* count);
// len counts indices, three to a triangle: 2 triangles need room for 6.
SUResult SUMeshHelperGetVertexIndices(SUMeshHelperRef mesh_ref, size_t len, size_t indices[], size_t* count);
SUResult SUMeshHelperGetVertices(SUMeshHelperRef mesh_ref, size_t len, struct SUPoint3D vertices[], size_t* count);
SUResult SUMeshHelperGetNormals(SUMeshHelperRef mesh_ref, size_t len, struct SUVector3D normals[], size_t* count);
// Each point carries s, t and q in x, y and z, one point for each helper vertex.
SUResult SUMeshHelperGetFrontSTQCoords(SUMeshHelperRef mesh_ref, size_t len, struct SUPoint3D stq[], size_t* count);
SUResult SUMeshHelperGetBackSTQCoords(SUMeshHelperRef mesh_ref, size_t len, struct SUPoint3D stq[], size_t* count);
// Start from an unset reference; the substitute answers SU_ERROR_OVERWRITE_VALID to one that is
// already set.
SUResult SUTextureWriterCreate(SUTextureWriterRef* writer);
SUResult SUTextureWriterRelease(SUTextureWriterRef* writer);

// Materials, entities and textures.
SUResult SUMaterialGetColor(SUMaterialRef material, SUColor* color);
SUResult SUMaterialGetTexture(SUMaterialRef material, SUTextureRef* texture);
SUEntityRef SUMaterialToEntity(SUMaterialRef material);
SUResult SUEntityGetID(SUEntityRef entity, int32_t* entity_id);
SUResult SUTextureGetDimensions(SUTextureRef texture, size_t* width, size_t* height, double* s_scale, double* t_scale);
SUResult SUTextureWriteToFile(SUTextureRef texture, const char* file_path);
// The string must first be made with SUStringCreate, and it stays the caller's to release.
SUResult SUMaterialGetName(SUMaterialRef material, SUStringRef* name);
SUResult SUTextureGetFileName(SUTextureRef texture, SUStringRef* file_name);

// Strings, for the names above.
SUResult SUStringCreate(SUStringRef* out_string_ref);
SUResult SUStringRelease(SUStringRef* string_ref);
SUResult SUStringGetUTF8Length(SUStringRef string_ref, size_t* out_length);
// Allow one more than the UTF-8 length for the closing zero: "Wood" has length 4 and needs 5.
SUResult SUStringGetUTF8(SUStringRef string_ref, size_t char_array_length, char out_char_array[],
                         size_t* out_number_of_chars_copied);

// Geometry.
SUResult SUPoint3DTransform(const struct SUTransformation* transform, struct SUPoint3D* point);

#ifdef __cplusplus
}
#endif
