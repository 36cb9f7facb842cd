// What a converted open-format file is compared with: the whole job run on it, read back, and
// Assimp's own flattening of the same file (every node's transform applied, polygons cut into
// triangles), in the model file's units.
#pragma once

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/job/platform.h"
#include "modelfile/model_reader.h"
#include "test_support.h"

namespace talvorin::test {

struct Converted {
  int status = -1;
  std::vector<Message> messages;
  ReadResult model;
  std::filesystem::path images;
  // What `talt-info --check` finds wrong with the model file written, if one was.
  std::vector<std::string> problems;
};

// Runs the import job on `input`, which writes its model file and images beside it.
Converted Convert(const std::filesystem::path& input);

struct Box {
  double lo[3] = {INFINITY, INFINITY, INFINITY};
  double hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  void Add(double x, double y, double z);
  [[nodiscard]] bool Empty() const { return !(lo[0] <= hi[0]); }
  [[nodiscard]] double Diagonal() const;
};

// Every triangle of the model file, both sides of each face.
std::size_t Triangles(const BinaryModel& model);
// Its faces with an area: the front records' triangles whose area is not next to nothing.
std::size_t FacesWithArea(const BinaryModel& model);
Box BoxOf(const BinaryModel& model);
// The area of all triangles of all meshes (both sides of every face).
double Area(const BinaryModel& model);

// Assimp's own flattening of the file: its triangles, those of them with an area, and the box, in
// the program's units: metres with y up become inches with z up, then the 0.254 scale; an FBX
// file's unit and up axis are its own.
struct Flattened {
  bool read = false;
  std::string error;  // Assimp's, when it could not read the file
  std::size_t triangles = 0;
  std::size_t trianglesWithArea = 0;
  Box box;
};
Flattened FlattenWithAssimp(const std::filesystem::path& file);

// Width and height of an image file; (0, 0) when it is not one.
std::pair<int, int> ImageSize(const std::filesystem::path& file);

// A message's text and details on one line, the temporary folder's path (`root`) left out.
std::string Said(const Message& message, const std::string& root);

// Copies a file, or a whole model folder, into the temporary folder: output goes beside the input.
std::filesystem::path CopyIn(const TempDir& dir, const std::filesystem::path& from);

}  // namespace talvorin::test
