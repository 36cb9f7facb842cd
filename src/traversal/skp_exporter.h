// The converter of one import: walks the model, turns faces into mesh records, exports textures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/mesh_key.h"
#include "mesh/texture_holder.h"
#include "modelfile/model_records.h"
#include "sdk/sdk.h"
#include "traversal/message_sink.h"

namespace talvorin {

// What the walk hands to face reading, for observers (progress display, tests).
struct FaceVisit {
  const SUFaceRef& face;
  const SUMaterialRef& groupMaterial;
  const SUTransformation& transform;
};

class SKPExporter {
 public:
  // The mesh records in the order they were first made; merged records grow in place.
  std::vector<std::unique_ptr<MeshData>> meshes;
  // The textures exported so far, in export order; a record's position is its file number.
  std::vector<std::unique_ptr<TextureHolder>> textures;
  // Prefix of the texture file names.
  std::u16string modelName;
  // The input's folder.
  std::u16string modelDirectory;
  // Faces of every collection listed so far, hidden ones included (wraps like a 32-bit int).
  std::int32_t faceCount = 0;
  bool polygonWarningShown = false;

  // The folder that textures are written to, ending in a separator (set by the import job).
  std::u16string imagesFolder;
  // Receives the polygon-limit messages; none are shown when null.
  MessageSink* messages = nullptr;
  // Called for every face the walk hands to ReadFace, just before it does.
  std::function<void(const FaceVisit&)> faceListener;
  // The 200 000-face limit was passed and faces were left out.
  bool polygonLimitExceeded = false;
  // Some texture could not be written (the folder could not be made, or the image failed).
  bool textureWriteFailed = false;

  // Walks one entities collection: its instances, then groups, then faces.
  void ReadEntities(const SUEntitiesRef& entities, const SUTransformation& transform,
                    const SUMaterialRef& parentMaterial);

  // matC = matA x matB, every element rounded to single precision; matC must not alias.
  static void multiplyMatrices(const SUTransformation& matA, const SUTransformation& matB, SUTransformation& matC);
  // v / |v| with the length rounded to single precision; no guard against zero.
  static SUPoint3D normalize(SUPoint3D v);

  // Converts both sides of one face (nothing for a hidden face).
  void ReadFace(const SUFaceRef& face, const SUMaterialRef& groupMaterial, const SUTransformation& transform);

  // Turns one side of a tessellated face into a mesh record and files it in `meshes`.
  void CreateMesh(const SUFaceRef& face, const SUMaterialRef& material, const SUTextureRef& texture, SUColor color,
                  const SUTransformation& transform, std::int32_t vertCount, std::int32_t triCount,
                  const std::vector<SUPoint3D>& vertices, const std::vector<SUVector3D>& normals,
                  const std::vector<std::size_t>& indices, bool reverse, bool mirrored, bool usingParentMaterial);

  // Appends `mesh`'s vertices and triangles to `dest`; `mesh`'s indices are offset in place.
  static void AppendMesh(MeshData& dest, MeshData& mesh);

  // The file name of a material's texture; writes the image the first time the id is seen.
  std::u16string GetTextureFilename(std::int32_t id, const SUTextureRef& texture);

 private:
  void ShowLimitMessage(const char* text);

  // Merge key -> position in `meshes`, so that filing a record costs constant time.
  std::unordered_map<MeshKey, std::size_t, MeshKeyHash> meshIndex_;
  // Material id -> position in `textures`.
  std::unordered_map<std::int32_t, std::size_t> textureIndex_;
  // Working storage of ReadFace and CreateMesh, kept to save allocations per face.
  std::vector<std::size_t> faceIndices_;
  std::vector<SUPoint3D> faceVertices_;
  std::vector<SUVector3D> faceNormals_;
  std::vector<Vertex> scratchVertices_;
  std::vector<std::int32_t> scratchIndices_;
  std::vector<SUPoint3D> scratchStq_;
};

}  // namespace talvorin
