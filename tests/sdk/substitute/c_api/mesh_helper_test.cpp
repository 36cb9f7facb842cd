// The C API's mesh helpers and its calls under a refused budget. Mesh helpers share a face's tessellation while they live and reuse its storage afterwards. Reuse
// must never hand one face's live tessellation to another: each helper keeps serving its own
// face's vertices whatever is created or released around it, in any order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/memory/memory_budget.h"
#include "scene_support.h"
#include "sdk/substitute/c_api/refs.h"
#include "sdk/substitute/scene/scene.h"

namespace substitute {
namespace {

// Faces of 3, 4 and 5 corners, each with its index as the x of its first corner.
constexpr const char* kFaces = R"({"entities": {"faces": [
    {"outer": [[0,0,0],[1,0,0],[0,1,0]]},
    {"outer": [[1,0,0],[2,0,0],[2,1,0],[1,1,0]]},
    {"outer": [[2,0,0],[3,0,0],[3,1,0],[2.5,2,0],[2,1,0]]}]}})";

// The helper's vertices: as many as its face has corners, the first at x = the face's index.
void ExpectServes(SUMeshHelperRef helper, std::size_t face) {
  std::size_t count = 0;
  ASSERT_EQ(SUMeshHelperGetNumVertices(helper, &count), SU_ERROR_NONE);
  EXPECT_EQ(count, face + 3);
  std::vector<SUPoint3D> vertices(count);
  std::size_t got = 0;
  ASSERT_EQ(SUMeshHelperGetVertices(helper, count, vertices.data(), &got), SU_ERROR_NONE);
  ASSERT_EQ(got, count);
  EXPECT_EQ(vertices[0].x, static_cast<double>(face));
  std::size_t triangles = 0;
  ASSERT_EQ(SUMeshHelperGetNumTriangles(helper, &triangles), SU_ERROR_NONE);
  EXPECT_EQ(triangles, face + 1);
}

TEST(MeshHelpers, EachServesItsOwnFaceWhateverIsCreatedOrReleasedAround) {
  const auto scene = talvorin::test::LoadScene(kFaces);
  ASSERT_TRUE(scene);
  const auto faceRef = [&](std::size_t f) { return SUFaceRef{scene->root.faces[f]}; };
  // (face, create or release) steps; a release ends the oldest live helper of that face.
  struct Step {
    std::size_t face;
    bool create;
  };
  const Step steps[] = {{0, true},  {0, true},  {1, true},  {0, false}, {2, true},  {0, false}, {0, true},
                        {1, false}, {1, true},  {2, true},  {2, false}, {0, false}, {1, true},  {2, false},
                        {1, false}, {1, false}, {2, true},  {0, true},  {2, false}, {0, false}};
  std::vector<std::vector<SUMeshHelperRef>> live(3);
  for (const Step& step : steps) {
    if (step.create) {
      SUMeshHelperRef helper = SU_INVALID;
      ASSERT_EQ(SUMeshHelperCreate(&helper, faceRef(step.face)), SU_ERROR_NONE);
      live[step.face].push_back(helper);
    } else {
      ASSERT_FALSE(live[step.face].empty());
      ASSERT_EQ(SUMeshHelperRelease(&live[step.face].front()), SU_ERROR_NONE);
      live[step.face].erase(live[step.face].begin());
    }
    for (std::size_t f = 0; f < live.size(); ++f) {
      for (SUMeshHelperRef helper : live[f]) ExpectServes(helper, f);
    }
  }
  for (auto& helpers : live) EXPECT_TRUE(helpers.empty());
}

}  // namespace
}  // namespace substitute

namespace substitute {
namespace {

// Calls that allocate answer a refused budget with their code: no exception crosses the C API,
// and the budget still says it refused, which is how the converter tells memory from the rest.
TEST(CApi, CallsThatAllocateAnswerARefusedBudgetWithACode) {
  bool counted = false;
  try {
    const talvorin::MemoryBudgetScope nothing(0);
    (void)std::make_unique<char[]>(4096);
  } catch (const std::bad_alloc&) {
    counted = true;
  }
  if (!counted) GTEST_SKIP() << "this build's operator new is not counted under the budget (the sanitizers' is theirs)";
  const auto scene = talvorin::test::LoadScene(kFaces);
  ASSERT_TRUE(scene);
  SUStringRef name = SU_INVALID;
  ASSERT_EQ(SUStringCreate(&name), SU_ERROR_NONE);
  SUMaterialRef material{scene->AddMaterial()};
  As<Material>(material)->name = std::string(1000, 'm');  // longer than a string holds in itself
  struct Call {
    const char* name;
    std::function<SUResult()> call;
  };
  SUMeshHelperRef helper = SU_INVALID;
  SUStringRef another = SU_INVALID;
  for (const Call& c : {Call{"SUMeshHelperCreate", [&] { return SUMeshHelperCreate(&helper, SUFaceRef{scene->root.faces[2]}); }},
                        Call{"SUStringCreate", [&] { return SUStringCreate(&another); }},
                        Call{"SUMaterialGetName", [&] { return SUMaterialGetName(material, &name); }}}) {
    const talvorin::MemoryBudgetScope nothing(0);
    SUResult result = SU_ERROR_NONE;
    EXPECT_NO_THROW(result = c.call()) << c.name;
    EXPECT_EQ(result, SU_ERROR_UNKNOWN_EXCEPTION) << c.name;
    EXPECT_TRUE(talvorin::BudgetRefusedOnThisThread()) << c.name;
  }
  EXPECT_EQ(helper.ptr, nullptr);
  EXPECT_EQ(another.ptr, nullptr);
  EXPECT_EQ(SUStringRelease(&name), SU_ERROR_NONE);
}

}  // namespace
}  // namespace substitute
