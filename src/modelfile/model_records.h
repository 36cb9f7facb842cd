// The converted model in memory: what the model file holds, one record per mesh.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/memory/chunked_array.h"

namespace talvorin {

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;
};

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  // Exact, component by component: NaN never matches, +0 matches -0. (Merging does not use it: it
  // keys on the colour's bits, see mesh/mesh_key.h.)
  bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
};

struct Vertex {
  Vector3 position;
  Vector3 normal;
  // Carried twice per vertex by the file; nothing assigns it, so it is always (0, 0, 0).
  Vector3 auxiliary;
  Vector2 uv;
};

// Text fields hold UTF-16 code units: at most 1023 of text, then zeros to the end.
constexpr std::size_t kTextFieldLength = 1024;
using TextField = std::array<char16_t, kTextFieldLength>;

// Copies at most 1023 code units of `text` and pads the field with zeros.
TextField MakeTextField(std::u16string_view text);

// Text up to the first zero code unit.
std::u16string_view TextOf(const TextField& field);

// The text a field made from `text` holds: TextOf(MakeTextField(text)), without making the field.
std::u16string_view FieldText(std::u16string_view text);

struct MeshData {
  MeshData();

  std::int32_t vertexCount = 0;
  std::array<float, 16> matrix{};  // element i holds i until the mesh builder sets the identity
  Vector3 color;
  TextField textureName{};
  TextField normalMapName{};
  TextField specularMapName{};
  float materialFactor = 0.0f;
  TextField materialTypeName{};
  TextField meshName{};
  ChunkedArray<Vertex> vertices;
  std::int32_t indexCount = 0;
  ChunkedArray<std::int32_t> indices;
};

constexpr std::size_t kMagicLength = 16;
constexpr std::uint8_t kModelVersion = 2;
// The magic's first bytes; zeros fill the rest.
constexpr unsigned char kMagic[kMagicLength] = {'t', 'a', 'l', 'm', 'o', 'd', 'e', 'l'};

// Sizes on file. A text field is written as its first 512 code units.
constexpr std::size_t kTextUnitsOnFile = 512;
constexpr std::size_t kTextBytesOnFile = 2 * kTextUnitsOnFile;
// Position, normal, the auxiliary vector twice and the texture coordinates, as floats.
constexpr std::size_t kVertexBytesOnFile = 56;
// A record's fields before its vertex count: matrix, colour, three texts, material factor, a text.
constexpr std::size_t kRecordBytesBeforeVertices = 64 + 12 + 3 * kTextBytesOnFile + 4 + kTextBytesOnFile;

struct BinaryModel {
  std::array<char, kMagicLength> magic{};  // "talmodel" and zeros
  std::uint8_t version = 0;
  std::int32_t meshCount = 0;
  std::vector<std::unique_ptr<MeshData>> meshes;
};

// A model record as the import job starts it: magic "talmodel", version 2, no meshes.
BinaryModel MakeEmptyModel();

}  // namespace talvorin
