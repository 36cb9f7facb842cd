// Face-to-mesh conversion: reads both sides of a face, builds their mesh records in output
// coordinates, merges records of equal texture name and colour, and exports each textured
// material's image once. It knows nothing of the walk, which hands it each face with the
// transform and the inherited material of where the face was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/mesh_key.h"
#include "mesh/texture_holder.h"
#include "modelfile/model_records.h"
#include "sdk/sdk.h"

namespace talvorin {

// A texture whose image could not be written, and why.
struct TextureFailure {
  std::string material;  // the material's name in the model
  std::string file;      // the image file it was looked for in; empty where the model holds the image
  std::string reason;    // why, in words for the user: the SDK's for what writing it answered
                         // ("not found", "not an image"), or ours for what we did not write
  bool namesNoFile = false;  // the material gives no image file at all: none was looked for
};

// Whether a C API call that should not fail succeeded; a failure is counted in `failures`. The C
// API lets no exception out: memory that the budget refused inside it comes back as its code, and
// is thrown again here as std::bad_alloc, so that it stops the walk as a refusal in our own code
// does.
bool ExpectCall(SUResult result, std::size_t& failures);

class FaceConverter {
 public:
  // Records go to `meshes`, exported textures to `textures`; texture files are named after
  // `modelName` and written into `imagesFolder` (which ends in a separator). All four belong to
  // the caller and must outlive the converter.
  FaceConverter(std::vector<std::unique_ptr<MeshData>>& meshes, std::vector<std::unique_ptr<TextureHolder>>& textures,
                const std::u16string& modelName, const std::u16string& imagesFolder);
  FaceConverter(const FaceConverter&) = delete;
  FaceConverter& operator=(const FaceConverter&) = delete;

  // Converts both sides of one face (nothing for a hidden face).
  void ReadFace(const SUFaceRef& face, const SUMaterialRef& groupMaterial, const SUTransformation& transform);

  // Turns one side of a tessellated face into a mesh record and files it in `meshes`.
  void CreateMesh(const SUFaceRef& face, const SUMaterialRef& material, const SUTextureRef& texture, SUColor color,
                  const SUTransformation& transform, std::int32_t vertCount, std::int32_t triCount,
                  const std::vector<SUPoint3D>& vertices, const std::vector<SUVector3D>& normals,
                  const std::vector<std::size_t>& indices, bool reverse, bool mirrored, bool usingParentMaterial);

  // Appends `mesh`'s vertices and triangles to `dest`; `mesh`'s indices are offset in place.
  static void AppendMesh(MeshData& dest, MeshData& mesh);

  // The file name of a material's texture; writes the image the first time the id is seen. The
  // name lives as long as the converter.
  const std::u16string& GetTextureFilename(std::int32_t id, const SUTextureRef& texture);
  // The same, with whether the image was written.
  const TextureHolder& ExportTexture(std::int32_t id, const SUTextureRef& texture);

  // Texture file names in the images folder that another model of the same run wrote (models
  // named "x" and "x1" both name a file "x10tex.jpg"): not this model's to replace, so its texture
  // of that name is not written.
  std::set<std::u16string> takenTextureNames;

  // The bytes of images still to be written for this model (see ImageBudgetFor); an image past
  // them is not written.
  std::uint64_t imageBytesLeft = UINT64_MAX;
  // Some texture could not be written (the folder could not be made, or the image failed).
  bool textureWriteFailed = false;
  // Each texture that could not be written, in the order they were met.
  std::vector<TextureFailure> textureFailures;
  // C API calls that failed where they never should; the conversion goes on with the preset
  // outputs, as for a call that sets nothing.
  std::size_t unexpectedApiFailures = 0;
  // Faces left out because a position, normal or texture coordinate, in output coordinates, is not
  // a finite number (a TALVORIN reader takes none of them): each would spoil its whole record.
  std::size_t nonFiniteFaces = 0;

 private:
  static std::string MaterialName(const SUMaterialRef& material);
  // Counts a failure of a call that should not fail; returns whether it succeeded.
  bool Expect(SUResult result);
  void ReadStq(const SUFaceRef& face, bool front, std::vector<SUPoint3D>& stq);
  // Puts a face's positions and normals, in output coordinates, into `placedVertices_`.
  void PlaceVertices(const SUTransformation& transform, std::int32_t vertCount, const std::vector<SUPoint3D>& vertices,
                     const std::vector<SUVector3D>& normals);
  // The record a side with this appearance goes to: the one with its key, or a new one at the end.
  MeshData& RecordFor(const SUMaterialRef& material, const SUTextureRef& texture, SUColor color, bool& isNew);
  // The same, looked up by the record's key (texture name and colour).
  MeshData& FindRecord(const SUMaterialRef& material, const SUTextureRef& texture, SUColor color, bool& isNew);
  // The placed positions and normals are all finite.
  bool PlacedAreFinite() const { return placedAreFinite_; }
  // One side's texture coordinates into `uv`, one per placed vertex; false when one is not finite.
  bool SideUv(const SUFaceRef& face, const SUTextureRef& texture, bool reverse, bool mirrored,
              bool usingParentMaterial, std::vector<Vector2>& uv);
  // Appends one side, with the vertices of `placedVertices_` and the coordinates `uv`, to its record.
  void FileSide(const SUMaterialRef& material, const SUTextureRef& texture, SUColor color, std::int32_t vertCount,
                std::int32_t triCount, const std::vector<std::size_t>& indices, bool reverse,
                const std::vector<Vector2>& uv);

  std::vector<std::unique_ptr<MeshData>>& meshes_;
  std::vector<std::unique_ptr<TextureHolder>>& textures_;
  const std::u16string& modelName_;
  const std::u16string& imagesFolder_;
  // Merge key -> position in `meshes_`, so that filing a record costs constant time.
  std::unordered_map<MeshKey, std::size_t, MeshKeyHash, MeshKeyEqual> meshIndex_;
  // Material id -> position in `textures_`.
  std::unordered_map<std::int32_t, std::size_t> textureIndex_;
  // Working storage of ReadFace and CreateMesh, kept to save allocations per face.
  std::vector<std::size_t> faceIndices_;
  std::vector<SUPoint3D> faceVertices_;
  std::vector<SUVector3D> faceNormals_;
  std::vector<Vertex> placedVertices_;
  bool placedAreFinite_ = true;  // every position and normal placed last is finite
  std::vector<SUPoint3D> scratchStq_;
  std::vector<Vector2> frontUv_;
  std::vector<Vector2> backUv_;
  // The last side's appearance and its record.
  MeshData* lastRecord_ = nullptr;
  SUMaterialRef lastMaterial_ = SU_INVALID;
  SUTextureRef lastTexture_ = SU_INVALID;
  SUColor lastColor_{};
  // The last transform seen and whether it mirrors: the faces of one collection share it.
  SUTransformation mirrorTestedTransform_{};
  bool lastMirrored_ = false;
  bool mirrorTested_ = false;
};

// Moves the textures written for a model into place once its model file is, or removes them where
// it was not written: the model is then all there or as it was (a full disk leaves the earlier
// model file and its images alone). Returns the file names of images that could not be moved:
// they are then not written, and are to be told as such.
std::vector<std::u16string> PlaceTextures(std::vector<std::unique_ptr<TextureHolder>>& textures,
                                          const std::u16string& imagesFolder, bool modelFileWritten);

}  // namespace talvorin
