// The texture workers: a thread that cannot be started, or a conversion that the memory budget
// refuses, leaves the work to the writer, who converts the source on its own thread. No source is
// lost and the program never ends for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/memory/memory_budget.h"
#include "sdk/substitute/textures/texture_image.h"
#include "sdk/substitute/textures/texture_workers.h"
#include "test_support.h"

namespace substitute {
namespace {

// A run-length TGA of 2000 x 2000 pixels of one colour: a few kilobytes that decode to 12 MB.
std::string BigTga() {
  std::string tga("\0\0\x0A\0\0\0\0\0\0\0\0\0\xD0\x07\xD0\x07\x18\x20", 18);
  for (long left = 2000L * 2000L; left > 0; left -= 128) tga += std::string("\xFF\x10\x20\x30", 4);
  return tga;
}

struct WorkerCase {
  const char* name;
  int failingStart;     // the start that throws (0 the first); -1: none does
  bool budgetRefuses;   // the workers' budget is too small for an image
};

class TextureWorkersFailing : public testing::TestWithParam<WorkerCase> {};

// Three textures of one image file, each with a source of its own, judged before any worker
// starts, as loading does.
struct ThreeTextures {
  explicit ThreeTextures(const std::filesystem::path& file) {
    for (std::size_t i = 0; i < 3; ++i) {
      textures[i].file = file;
      textures[i].source = std::shared_ptr<TextureSource>(&sources[i], [](TextureSource*) {});
      sources[i].first = &textures[i];
      pointers.push_back(&sources[i]);
      judged = judged && TextureImageSize(textures[i]).has_value();
    }
  }
  std::vector<Texture> textures = std::vector<Texture>(3);
  std::vector<TextureSource> sources = std::vector<TextureSource>(3);
  std::vector<TextureSource*> pointers;
  bool judged = true;
};

TEST_P(TextureWorkersFailing, TheWriterConvertsWhatTheWorkersCouldNot) {
  const WorkerCase& c = GetParam();
  talvorin::test::TempDir dir;
  ThreeTextures three(dir.Write("big.tga", BigTga()));
  ASSERT_TRUE(three.judged);
  std::vector<TextureSource>& sources = three.sources;
  const std::vector<TextureSource*>& pointers = three.pointers;
  talvorin::BudgetLimit limit;
  if (c.budgetRefuses) {
    const talvorin::MemoryBudgetScope small(std::size_t{1} << 20);
    limit = talvorin::ThisThreadsBudget();
  }
  int starts = 0;
  const TextureWorkers::StartThread start = [&](std::function<void()> work) {
    if (starts++ == c.failingStart) throw std::system_error(EAGAIN, std::generic_category(), "no thread");
    return std::thread(std::move(work));
  };
  TextureWorkers workers(pointers, limit, 3, start);
  for (TextureSource& source : sources) {
    workers.Await(source);
    EXPECT_EQ(source.state, TextureSource::State::Ready);
    EXPECT_EQ(source.outcome, TextureWrite::Written);
    EXPECT_GT(source.jpeg.size(), 100u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureWorkersFailing,
                         testing::Values(WorkerCase{"AllStart", -1, false}, WorkerCase{"FirstFails", 0, false},
                                         WorkerCase{"ThirdFails", 2, false}, WorkerCase{"BudgetRefuses", -1, true},
                                         WorkerCase{"SecondFailsAndBudgetRefuses", 1, true}),
                         [](const testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.name); });

// Once written, a texture's JPEG bytes go back, with the workers and without: a model of many large
// textures holds one at a time, and each that fits the budget alone is written (kept until the
// model's end, the bytes of the ones before refused the later ones).
TEST(TextureWorkers, AWrittenTextureGivesItsBytesBack) {
  talvorin::test::TempDir dir;
  const auto file = dir.Write("big.tga", BigTga());
  for (const bool withWorkers : {true, false}) {
    ThreeTextures three(file);
    ASSERT_TRUE(three.judged);
    std::optional<TextureWorkers> workers;
    if (withWorkers) {
      workers.emplace(three.pointers, talvorin::BudgetLimit{}, 2);
      for (TextureSource* source : three.pointers) source->workers = &*workers;
    }
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(WriteTextureJpeg(three.textures[i], dir.Path() / ("out" + std::to_string(i) + ".jpg")),
                TextureWrite::Written);
      EXPECT_LT(three.sources[i].jpeg.capacity(), 1024u) << (withWorkers ? "with workers" : "without") << ", texture "
                                                         << i;
    }
  }
}

}  // namespace
}  // namespace substitute
