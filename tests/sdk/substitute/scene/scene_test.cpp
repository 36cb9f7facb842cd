// The substitute's scene store under a memory budget: past it, adding an object is refused with
// std::bad_alloc (which loading reports as the budget's refusal), and the scene keeps what it held.
#include <gtest/gtest.h>

#include <new>

#include "base/memory/memory_budget.h"
#include "sdk/substitute/scene/scene.h"

namespace substitute {
namespace {

TEST(SceneStore, RefusesObjectsPastTheBudgetAndKeepsWhatItHolds) {
  Scene scene;
  bool refused = false;
  {
    const talvorin::MemoryBudgetScope budget(std::size_t{8} << 20);
    try {
      for (int i = 0; i < 10'000'000; ++i) {
        Face* face = scene.AddFace(scene.root);
        face->outer.assign(3, SUPoint3D{1, 2, 3});
      }
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    EXPECT_TRUE(budget.Exceeded());
  }
  ASSERT_TRUE(refused) << "ten million faces fit in 8 MB";
  ASSERT_GT(scene.faces.size(), 0u);
  EXPECT_LT(scene.faces.size(), std::size_t{10'000'000});
  // Every face listed is whole; the one whose corners were refused (if any) has none.
  for (const Face* face : scene.root.faces) EXPECT_TRUE(face->outer.empty() || face->outer.size() == 3u);
  // Outside the budget the store grows again.
  EXPECT_NO_THROW(scene.AddFace(scene.root)->outer.assign(3, SUPoint3D{}));
}

}  // namespace
}  // namespace substitute
