// The body of a SketchUp file of version 6 to 2020: one MFC object stream. Each object is written
// once, where it is first used, after the name of its class (or a reference to a class already
// named); later uses refer back to it by its number in the stream. The model (materials, layers,
// component definitions, then the top-level entities) comes after a part that holds nothing the
// converter draws (the class versions, the preview, styles and the camera), which is passed over:
// the walk starts at the materials and learns from the first references back where the numbering
// of the objects before them ends.
//
// What is read is kept as the stream gives it, objects referring to each other by index; the scene
// is made from it afterwards (stream_scene.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/substitute/loading/skp/texture_projection.h"
#include "sdk/substitute/loading/skp/tlv.h"
#include "sdk/su_types.h"

namespace substitute {

struct StreamMaterial {
  std::uint32_t number = 0;  // its object number, by which faces and instances name it
  std::string name;
  SUColor color{255, 255, 255, 255};
  bool textured = false;
  Bytes image;                // the texture's image file, inside the stream's bytes
  std::string imageName;      // the name it had when it was imported
  double width = 1.0;         // the texture's size in inches
  double height = 1.0;
};

struct StreamEdge {
  std::uint32_t start = 0;  // vertices
  std::uint32_t end = 0;
  bool smooth = false;
};

// An edge as a loop runs along it: forwards from its start, or reversed.
struct StreamEdgeUse {
  std::uint32_t edge = 0;
  bool reversed = false;
};

struct StreamLoop {
  std::vector<std::uint32_t> uses;
};

struct StreamFace {
  std::uint32_t material = 0;      // object number; 0: none of its own
  std::uint32_t backMaterial = 0;
  bool hidden = false;
  std::array<double, 3> normal{};
  std::vector<std::uint32_t> loops;  // outer first, then the holes
  std::optional<TexturePosition> frontPosition;  // where a side's texture is positioned
  std::optional<TexturePosition> backPosition;
};

struct StreamInstance {
  std::uint32_t definition = 0;
  // Three axes and the translation (inches) as SketchUp stores them, then the scale dividing all.
  std::array<double, 13> transform{};
  std::uint32_t material = 0;
  bool hidden = false;
  bool group = false;  // a group: its definition holds its entities, placed only by it
};

struct StreamEntities {
  std::vector<std::uint32_t> faces;
  std::vector<std::uint32_t> instances;  // component instances and groups
};

struct StreamDefinition {
  std::string name;
  StreamEntities entities;
};

struct StreamModel {
  std::vector<StreamMaterial> materials;
  std::vector<SUPoint3D> vertices;
  std::vector<StreamEdge> edges;
  std::vector<StreamEdgeUse> edgeUses;
  std::vector<StreamLoop> loops;
  std::vector<StreamFace> faces;
  std::vector<StreamDefinition> definitions;
  std::vector<StreamInstance> instances;
  StreamEntities root;
};

// Reads the model from the whole file's bytes (`major` is the SketchUp version of its header).
// False, with `why` for the user, where the stream holds what the reader cannot follow or does not
// add up: it is refused rather than read wrongly.
[[nodiscard]] bool ReadObjectStream(Bytes file, int major, StreamModel& model, std::string& why);

}  // namespace substitute
