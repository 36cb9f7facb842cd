// glTF's checks and cgltf's reading side by side end as they would one after the other, even where
// the memory budget refuses what the two together ask for and either alone gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "base/memory/memory_budget.h"
#include "sdk/substitute/loading/assimp/gltf_checked_reading.h"
#include "sdk/substitute/loading/assimp/gltf_image_types.h"
#include "sdk/substitute/loading/assimp/gltf_with_cgltf.h"
#include "test_support.h"

namespace substitute {
namespace {

struct Outcome {
  bool threw = false;     // the budget stopped it with std::bad_alloc
  bool refused = false;   // the budget refused some allocation (what the loader then reports)
  bool scene = false;     // cgltf's scene came
  bool strict = false;    // the checks found the JSON strict (where it did not throw)

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "threw " << o.threw << " refused " << o.refused << " scene " << o.scene << " strict " << o.strict;
}

// The checks, then cgltf's reading where they allow it, as the loader did them before they ran
// side by side.
Outcome InTurn(const std::filesystem::path& model, const std::string& bytes, std::size_t budget) {
  Outcome o;
  talvorin::MemoryBudgetScope scope(budget);
  try {
    const bool typed = !GltfImageTypeWithoutSlash(bytes).has_value();
    const GltfDocumentFacts facts = ReadGltfDocumentFacts(bytes);
    if (typed && facts.strictJson && facts.wellTyped) o.scene = ReadGltfWithCgltf(model, bytes) != nullptr;
    o.strict = facts.strictJson;
  } catch (const std::bad_alloc&) {
    o.threw = true;
  }
  o.refused = scope.Exceeded();
  return o;
}

Outcome SideBySide(const std::filesystem::path& model, const std::string& bytes, std::size_t budget) {
  Outcome o;
  talvorin::MemoryBudgetScope scope(budget);
  try {
    const GltfCheckedReading reading = CheckAndReadGltf(model, bytes, true);
    o.strict = reading.facts.strictJson;
    o.scene = reading.cgltfScene != nullptr;
  } catch (const std::bad_alloc&) {
    o.threw = true;
  }
  o.refused = scope.Exceeded();
  return o;
}

// A triangle in a document that also holds `values` numbers in a member no reader looks at:
// cgltf's reading holds most of its memory (a token per number) while the checks hold theirs (a
// copy of the text), so that the two side by side need more than either alone.
std::filesystem::path WithNumbers(const talvorin::test::TempDir& dir, int values) {
  std::string buffer;
  for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
    buffer.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  dir.Write("triangle.bin", buffer);
  std::string numbers;
  for (int i = 0; i < values; ++i) numbers += (i > 0 ? ",1" : "1");
  return dir.Write("numbers.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "padding": [)" + numbers + R"(], "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "buffers": [{"uri": "triangle.bin", "byteLength": 36}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}]})");
}

TEST(GltfCheckedReading, NearTheBudgetEndsAsInTurn) {
  const talvorin::test::TempDir dir;
  const std::filesystem::path model = WithNumbers(dir, 1 << 19);
  std::ifstream in(model, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  // The least budget that reads it in turn without a refusal, to a 64th of the checks' memory (a
  // copy of the document).
  const std::size_t step = bytes.size() / 8;
  std::size_t low = 0;
  std::size_t high = std::size_t{1} << 30;
  ASSERT_FALSE(InTurn(model, bytes, high).refused);
  while (high - low > step / 8) {
    const std::size_t middle = low + (high - low) / 2;
    (InTurn(model, bytes, middle).refused ? low : high) = middle;
  }
  // Around it, in steps that cross that memory several times: there the two side by side need
  // more than either alone.
  for (std::size_t budget = high - std::min(high, 2 * step); budget <= high + 12 * step; budget += step) {
    SCOPED_TRACE("budget " + std::to_string(budget) + " bytes, " + std::to_string(high) + " needed in turn");
    const Outcome expected = InTurn(model, bytes, budget);
    EXPECT_EQ(SideBySide(model, bytes, budget), expected);
    if (budget >= high) {
      EXPECT_TRUE(expected.scene) << "the file is cgltf's";
    }
  }
}

}  // namespace
}  // namespace substitute
