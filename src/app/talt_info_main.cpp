// talt-info: prints what a model file holds, one line per mesh, or why it cannot be read.
#include <cstdio>
#include <limits>
#include <string>

#include "base/text.h"
#include "modelfile/model_reader.h"

// Reads the one model file named on the command line and prints its mesh count, then a line for
// each mesh with its sizes, colour, texture name and bounding box. The exit status is 2 for a
// wrong number of arguments, 1 when the file cannot be read and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: talt-info MODEL.talt\n", stderr);
    return 2;
  }
  const talvorin::ReadResult read = talvorin::ReadModelFile(talvorin::PathFromUtf8(argv[1]));
  if (read.error != talvorin::ReadError::None) {
    std::fprintf(stderr, "%s: %s (at byte %zu)\n", argv[1], std::string(talvorin::Describe(read.error)).c_str(),
                 read.offset);
    return 1;
  }
  std::printf("%d meshes\n", read.model.meshCount);
  for (const auto& mesh : read.model.meshes) {
    // Infinite and inside out, so that the first vertex sets both ends: a single vertex at x = 5
    // gives lo = hi = 5.
    float lo[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
    float hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (const auto& v : mesh->vertices) {
      const float p[3] = {v.position.x, v.position.y, v.position.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
    std::printf("  %6d vertices %6d triangles  colour (%g, %g, %g)  texture \"%s\"", mesh->vertexCount,
                mesh->indexCount / 3, mesh->color.x, mesh->color.y, mesh->color.z,
                talvorin::Utf8FromUtf16(talvorin::TextOf(mesh->textureName)).c_str());
    // A mesh with no vertices still has infinite bounds, which are not printed.
    if (mesh->vertexCount > 0) {
      std::printf("  box (%g, %g, %g)-(%g, %g, %g)", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    }
    std::printf("\n");
  }
  return 0;
}
