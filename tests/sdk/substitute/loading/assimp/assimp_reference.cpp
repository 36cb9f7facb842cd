/*
 * Gives a test two independent readings of one model file to compare. Convert runs the whole
 * import job and reads back what it wrote, while FlattenWithAssimp lets Assimp flatten the same
 * file and moves the result into the program's units and axes. The measuring functions reduce the
 * job's model to counts, areas and a box. Both sides share TriangleArea and HasArea, so a sliver
 * is judged by one rule, relative to that side's own box.
 */
#include "assimp_reference.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <stb_image.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cstdint>
#include <set>

#include "app/job/import_job.h"
#include "modelfile/model_check.h"
#include "base/text/text.h"

namespace talvorin::test {
namespace {

// Half the length of the cross product of two edges: corners (0,0,0), (1,0,0), (0,1,0) give
// (0,0,1) and so 0.5. Swapping corners flips the product's sign but not its length, so a face's
// back measures the same as its front.
double TriangleArea(double ax, double ay, double az, double bx, double by, double bz, double cx, double cy, double cz) {
  const double ux = bx - ax, uy = by - ay, uz = bz - az, vx = cx - ax, vy = cy - ay, vz = cz - az;
  const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
  return 0.5 * std::sqrt(x * x + y * y + z * z);
}

// Next to nothing, for a model of this size: rounding leaves some area in triangles that have none.
bool HasArea(double area, const Box& box) { return area > 1e-10 * box.Diagonal() * box.Diagonal(); }

// Metres with y up as the program's units with z up: 0.254 units to the inch.
constexpr double kUnitsPerMetre = 0.254 / 0.0254;

// An FBX file's unit in metres and its up axis (0, 1, 2 for x, y, z; negative below), as Assimp
// 5.2 stores them in the scene's metadata (a float and two 32-bit integers); other files are in
// metres with y up.
struct Frame {
  double metres = 1.0;
  int up = 1;
  int sign = 1;
};

// UnitScaleFactor counts centimetres: 2.54 gives 0.0254 metres, which kUnitsPerMetre (10) turns
// into 0.254 units. Get also fails when the stored type is not the variable's, so the float and
// int32_t types matter. An absent or out-of-range value keeps its default.
Frame FrameOf(const aiScene& scene, const std::filesystem::path& file) {
  Frame frame;
  if (LowerExtension(file) != ".fbx" || scene.mMetaData == nullptr) return frame;
  float unit = 0;
  if (scene.mMetaData->Get("UnitScaleFactor", unit) && unit > 0) frame.metres = unit / 100.0;
  std::int32_t up = 1, sign = 1;
  if (scene.mMetaData->Get("UpAxis", up) && up >= 0 && up <= 2) frame.up = up;
  if (scene.mMetaData->Get("UpAxisSign", sign) && sign != 0) frame.sign = sign > 0 ? 1 : -1;
  return frame;
}

// A point of the flattened file in the program's frame (z up, right-handed).
void AddPoint(Box& box, const Frame& frame, const aiVector3D& p) {
  const double s = frame.metres * kUnitsPerMetre;
  // Each branch makes the file's up axis z and stays right-handed: a sign of -1 negates two
  // coordinates, which is a half turn and not a mirroring. With y up in metres, (1, 2, 3) becomes
  // (10, -30, 20).
  if (frame.up == 2) {
    box.Add(p.x * s, p.y * s * frame.sign, p.z * s * frame.sign);
  } else if (frame.up == 1) {
    box.Add(p.x * s, -p.z * s * frame.sign, p.y * s * frame.sign);
  } else {
    box.Add(p.y * s, p.z * s * frame.sign, p.x * s * frame.sign);
  }
}

}  // namespace

Converted Convert(const std::filesystem::path& input) {
  RecordingPlatform platform(ArgumentsFor(input));
  Converted c;
  c.status = RunImport(platform);
  c.messages = platform.messages;
  std::filesystem::path output = input;
  output.replace_extension(".talt");
  c.model = ReadModelFile(output);
  c.images = input.parent_path() / "images";
  if (std::filesystem::exists(output)) {
    const std::vector<unsigned char> bytes = ReadBytes(output);
    for (const ModelProblem& problem : CheckModelFile(bytes, c.images).problems) {
      c.problems.push_back(problem.field + ": " + problem.what);
    }
  }
  return c;
}

std::string Said(const Message& message, const std::string& root) {
  std::string said = Printable(message.text);
  for (const std::string& detail : message.details) said += " / " + detail;
  // Details are joined first, so the folder is cut from them too. The root must not be empty: an
  // empty one is found at 0 each time and the loop would not end.
  for (std::size_t at; (at = said.find(root)) != std::string::npos;) said.erase(at, root.size());
  return said;
}

void Box::Add(double x, double y, double z) {
  const double p[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    // The bounds start at infinity and minus infinity, so the first point sets both. With the old
    // bound as first argument, a NaN coordinate compares false and leaves the bound alone.
    lo[k] = std::min(lo[k], p[k]);
    hi[k] = std::max(hi[k], p[k]);
  }
}

double Box::Diagonal() const {
  // An empty box would otherwise have an infinite diagonal; 0 makes HasArea ask for just a
  // positive area.
  if (Empty()) return 0;
  const double x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
  return std::sqrt(x * x + y * y + z * z);
}

std::size_t Triangles(const BinaryModel& model) {
  std::size_t n = 0;
  for (const auto& mesh : model.meshes) n += static_cast<std::size_t>(mesh->indexCount) / 3;
  return n;
}

namespace {

// Calls `each` with the area of every triangle of every mesh whose corners are all in the mesh.
template <typename Each>
void ForEachTriangleArea(const BinaryModel& model, Each&& each) {
  for (const auto& mesh : model.meshes) {
    const std::size_t vertices = mesh->vertices.size();
    // Writing k + 2 on the left avoids unsigned wrap-around on short lists. Leftover indices are
    // dropped: 8 indices give the triangles at 0 and 3.
    for (std::size_t k = 0; k + 2 < mesh->indices.size(); k += 3) {
      const auto a = static_cast<std::size_t>(mesh->indices[k]), b = static_cast<std::size_t>(mesh->indices[k + 1]),
                 c = static_cast<std::size_t>(mesh->indices[k + 2]);
      if (a >= vertices || b >= vertices || c >= vertices) continue;
      const Vector3 &p = mesh->vertices[a].position, &q = mesh->vertices[b].position, &r = mesh->vertices[c].position;
      each(TriangleArea(p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z));
    }
  }
}

}  // namespace

std::size_t FacesWithArea(const BinaryModel& model) {
  // The box covers all vertices, even those no triangle uses, and must be complete before the
  // first area is judged. With a diagonal of 10, an area has to exceed 1e-8.
  const Box box = BoxOf(model);
  std::size_t n = 0;
  ForEachTriangleArea(model, [&](double area) { n += HasArea(area, box) ? 1 : 0; });
  return n / 2;  // each face is written as its front and its back
}

double Area(const BinaryModel& model) {
  double area = 0;
  ForEachTriangleArea(model, [&](double triangle) { area += triangle; });
  return area;
}

Box BoxOf(const BinaryModel& model) {
  Box box;
  for (const auto& mesh : model.meshes) {
    for (const Vertex& v : mesh->vertices) box.Add(v.position.x, v.position.y, v.position.z);
  }
  return box;
}

Flattened FlattenWithAssimp(const std::filesystem::path& file) {
  Assimp::Importer importer;
  // Pre-transforming bakes the node transforms into the vertices, so walking the mesh list is
  // enough. The importer owns the scene, which is why corners and error text are copied out before
  // it goes.
  const aiScene* scene = importer.ReadFile(file.string(), aiProcess_Triangulate | aiProcess_PreTransformVertices);
  Flattened f;
  if (scene == nullptr) {
    f.error = importer.GetErrorString();
    return f;
  }
  f.read = true;
  const Frame frame = FrameOf(*scene, file);
  std::vector<std::array<aiVector3D, 3>> triangles;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    for (unsigned i = 0; i < mesh.mNumFaces; ++i) {
      const aiFace& face = mesh.mFaces[i];
      if (face.mNumIndices != 3) continue;
      if (std::any_of(face.mIndices, face.mIndices + 3, [&](unsigned v) { return v >= mesh.mNumVertices; })) continue;
      triangles.push_back(
          {mesh.mVertices[face.mIndices[0]], mesh.mVertices[face.mIndices[1]], mesh.mVertices[face.mIndices[2]]});
      for (const aiVector3D& p : triangles.back()) AddPoint(f.box, frame, p);
    }
  }
  f.triangles = triangles.size();
  const double s = frame.metres * kUnitsPerMetre;
  // A second pass, because HasArea needs the finished box. The corners are scaled but not turned
  // to z up, since turning leaves an area unchanged.
  for (const auto& [a, b, c] : triangles) {
    const double area = TriangleArea(a.x * s, a.y * s, a.z * s, b.x * s, b.y * s, b.z * s, c.x * s, c.y * s, c.z * s);
    if (HasArea(area, f.box)) ++f.trianglesWithArea;
  }
  return f;
}

std::pair<int, int> ImageSize(const std::filesystem::path& file) {
  const auto bytes = ReadBytes(file);
  int w = 0, h = 0, n = 0;
  if (bytes.empty() || !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) return {0, 0};
  return {w, h};
}

std::filesystem::path CopyIn(const TempDir& dir, const std::filesystem::path& from) {
  const auto to = dir.Path() / from.filename();
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  // Copies take over the source's permissions, so a read-only model would otherwise leave a folder
  // in which the job could not write its output.
  std::filesystem::permissions(to, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  if (!std::filesystem::is_directory(to)) return to;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(to)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  return to;
}

}  // namespace talvorin::test
