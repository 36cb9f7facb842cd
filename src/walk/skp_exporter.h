// The converter of one import: walks the model's instances, groups and faces, and hands each face
// to face conversion (mesh/), which builds the mesh records and exports the textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/limits.h"
#include "mesh/face_converter.h"
#include "mesh/texture_holder.h"
#include "mesh/transform_math.h"
#include "modelfile/model_records.h"
#include "sdk/sdk.h"
#include "walk/conversion_observer.h"

namespace talvorin {

class SKPExporter {
 public:
  SKPExporter() = default;
  SKPExporter(const SKPExporter&) = delete;
  SKPExporter& operator=(const SKPExporter&) = delete;

  // The mesh records in the order they were first made; merged records grow in place.
  std::vector<std::unique_ptr<MeshData>> meshes;
  // The textures exported so far, in export order; a record's position is its file number.
  std::vector<std::unique_ptr<TextureHolder>> textures;
  // Prefix of the texture file names.
  std::u16string modelName;
  // The input's folder.
  std::u16string modelDirectory;
  // Faces of every collection listed so far, hidden ones included (stops at the largest 32-bit value).
  std::int32_t faceCount = 0;
  bool polygonWarningShown = false;

  // The folder that textures are written to, ending in a separator.
  std::u16string imagesFolder;
  // Told of faces and of the polygon limits; nothing is told when null.
  ConversionObserver* observer = nullptr;
  // The 200 000-face limit was passed and faces were left out.
  bool polygonLimitExceeded = false;
  // How many collections, instances and groups the walk may visit, together. No model within the
  // face limits needs nearly as many; a few kilobytes of definitions that each place the next one
  // twice would otherwise keep the walk going for days.
  std::size_t walkBudget = kWalkBudget;
  static constexpr std::size_t kWalkBudget = limits::kWalkBudget;
  // The walk stopped at its budget; the records hold what was read until then.
  bool walkBudgetExceeded = false;

  // Walks one entities collection: its instances, then groups, then faces, depth first.
  void ReadEntities(const SUEntitiesRef& entities, const SUTransformation& transform,
                    const SUMaterialRef& parentMaterial);

  // The arithmetic and the face work, done by the layer below.
  static void multiplyMatrices(const SUTransformation& matA, const SUTransformation& matB, SUTransformation& matC) {
    talvorin::multiplyMatrices(matA, matB, matC);
  }
  static SUPoint3D normalize(SUPoint3D v) { return talvorin::normalize(v); }
  void ReadFace(const SUFaceRef& face, const SUMaterialRef& groupMaterial, const SUTransformation& transform) {
    faces_.ReadFace(face, groupMaterial, transform);
  }
  void CreateMesh(const SUFaceRef& face, const SUMaterialRef& material, const SUTextureRef& texture, SUColor color,
                  const SUTransformation& transform, std::int32_t vertCount, std::int32_t triCount,
                  const std::vector<SUPoint3D>& vertices, const std::vector<SUVector3D>& normals,
                  const std::vector<std::size_t>& indices, bool reverse, bool mirrored, bool usingParentMaterial) {
    faces_.CreateMesh(face, material, texture, color, transform, vertCount, triCount, vertices, normals, indices,
                      reverse, mirrored, usingParentMaterial);
  }
  static void AppendMesh(MeshData& dest, MeshData& mesh) { FaceConverter::AppendMesh(dest, mesh); }
  std::u16string GetTextureFilename(std::int32_t id, const SUTextureRef& texture) {
    return faces_.GetTextureFilename(id, texture);
  }

  // Some texture could not be written.
  bool TextureWriteFailed() const { return faces_.textureWriteFailed; }
  // Texture file names that another model of the run wrote into the same images folder.
  void TakenTextureNames(std::set<std::u16string> names) { faces_.takenTextureNames = std::move(names); }
  // The bytes of images the model may write.
  void ImageBudget(std::uint64_t bytes) { faces_.imageBytesLeft = bytes; }
  const std::vector<TextureFailure>& TextureFailures() const { return faces_.textureFailures; }
  // C API calls that failed where they never should, in the walk and in face conversion.
  std::size_t UnexpectedApiFailures() const { return unexpectedApiFailures_ + faces_.unexpectedApiFailures; }
  // Faces left out for values that are not finite numbers.
  std::size_t NonFiniteFaces() const { return faces_.nonFiniteFaces; }

 private:
  bool Expect(SUResult result);
  // One more step of the walk; false once the budget is spent, which stops the walk.
  bool Step();
  // Reads the faces of one collection, after everything placed in it.
  void ReadFaces(const SUEntitiesRef& entities, const SUTransformation& transform, const SUMaterialRef& parentMaterial);

  FaceConverter faces_{meshes, textures, modelName, imagesFolder};
  // The face list of the collection being read, kept between collections: a large definition
  // placed many times would otherwise allocate (and fault in) its whole list for every placement.
  std::vector<SUFaceRef> faceList_;
  std::size_t unexpectedApiFailures_ = 0;
  std::size_t walkSteps_ = 0;
};

}  // namespace talvorin
