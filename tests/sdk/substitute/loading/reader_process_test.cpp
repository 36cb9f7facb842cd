// The reader's own process: what it reads comes back whole, and however it fails (a crash, an
// abort, a loop, a hang, memory it cannot have, an exit of its own) the converter gets a refusal
// that says so, and goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <thread>
#include <unistd.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "base/memory/sanitizers.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/reader_process.h"

namespace substitute {
namespace {

constexpr ReaderProcessLimits kLimits{2, 20, std::size_t{256} << 20};

// Runs `read` as the OBJ reader's process.
LoadResult InChild(const std::function<LoadResult(SceneSink&)>& read, const ReaderProcessLimits& limits = kLimits) {
  return ReadInOwnProcess("OBJ", limits, ReaderJob{}, [&](const ReaderJob&, SceneSink& sink) { return read(sink); });
}

LoadResult OneFace() {
  LoadResult result;
  result.scene = std::make_unique<Scene>();
  Material* material = result.scene->AddMaterial();
  material->name = "m";
  Face* face = result.scene->AddFace(result.scene->root);
  face->outer = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  face->front.material = material;
  return result;
}

TEST(ReaderProcess, HandsBackTheSceneOrTheRefusal) {
  const LoadResult scene = InChild([](SceneSink&) { return OneFace(); });
  ASSERT_EQ(scene.code, kOpened) << scene.why;
  ASSERT_NE(scene.scene, nullptr);
  ASSERT_EQ(scene.scene->root.faces.size(), 1u);
  EXPECT_EQ(scene.scene->root.faces[0]->outer.size(), 3u);
  EXPECT_EQ(scene.scene->root.faces[0]->front.material, scene.scene->materials[0].get());

  const LoadResult refusal =
      InChild([](SceneSink&) { return LoadFailure(kUnsupportedExtension, "not this one"); });
  EXPECT_EQ(refusal.code, kUnsupportedExtension);
  EXPECT_EQ(refusal.scene, nullptr);
  EXPECT_EQ(refusal.why, "not this one");
}

#ifndef _WIN32
// A reader's process ended after its hand-back is waited for once the model's use ends: none is
// left for the system to reap, and its processor time is the converter's to count.
TEST(ReaderProcess, EndedReadersAreWaitedForAtTheEnd) {
  for (int k = 0; k < 3; ++k) ASSERT_EQ(InChild([](SceneSink&) { return OneFace(); }).code, kOpened);
  WaitForEndedReaders();
  int status = 0;
  errno = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child is left";
  EXPECT_EQ(errno, ECHILD);
}
#endif

// A reader that puts its objects into the sink as it reads: they come across while it works,
// more than a pipe holds, in the order it made them.
TEST(ReaderProcess, HandsBackWhatTheReaderPutsIntoTheSink) {
  const LoadResult result = InChild([](SceneSink& sink) {
    Material* material = sink.AddMaterial();
    material->name = "m";
    Group* group = sink.AddGroup(sink.Root());
    for (int i = 0; i < 100000; ++i) {
      Face* face = sink.AddFace(group->entities);
      face->outer = {{0, 0, double(i)}, {1, 0, 0}, {0, 1, 0}};
      face->front.material = material;
    }
    return LoadResult{};
  });
  ASSERT_EQ(result.code, kOpened) << result.why;
  ASSERT_EQ(result.scene->root.groups.size(), 1u);
  const auto& faces = result.scene->root.groups[0]->entities.faces;
  ASSERT_EQ(faces.size(), 100000u);
  EXPECT_EQ(faces[99999]->outer[0].z, 99999.0);
  EXPECT_EQ(faces[5]->front.material, result.scene->materials[0].get());
}

#if !defined(_WIN32)
struct Failure {
  const char* name;
  std::function<LoadResult()> read;
  std::string why;
  bool underSanitizers = true;  // whether the case means the same under a sanitizer
};

const std::string kHostile = ": it may be damaged or hostile";

std::vector<Failure> Failures() {
  return {
      {"Abort", [] { std::abort(); return LoadResult{}; }, "the OBJ reader stopped on this file (signal 6)" + kHostile},
      {"Killed", [] { raise(SIGKILL); return LoadResult{}; }, "the OBJ reader stopped on this file (signal 9)" + kHostile},
      // Sanitizers catch a crash themselves and end the process with an exit status.
      {"Crash",
       [] {
         volatile int* nowhere = nullptr;
         *nowhere = 1;
         return LoadResult{};
       },
       "the OBJ reader stopped on this file (signal 11)" + kHostile, false},
      {"Loop",
       [] {
         std::atomic<unsigned long> spins{0};
         for (;;) spins.fetch_add(1, std::memory_order_relaxed);
         return LoadResult{};
       },
       "the OBJ reader used up its 2 seconds of processor time on this file" + kHostile},
      {"Hang",
       [] {
         for (;;) pause();
         return LoadResult{};
       },
       "the OBJ reader took more than 3 seconds on this file" + kHostile},
      {"OwnExit", [] { _exit(7); return LoadResult{}; },
       "the OBJ reader ended on this file without handing the model back (exit status 7)" + kHostile},
      // Past its address space, the reader's allocation fails in the child; the budget is not
      // what stops it here.
      {"AddressSpace",
       [] {
         try {
           std::vector<char> huge(std::size_t{512} << 20, 'x');
           return LoadFailure(kNotAModel, "allocated " + std::to_string(huge.size()));
         } catch (const std::bad_alloc&) {
           return LoadFailure(kNotAModel, "no memory");
         }
       },
       "no memory", false},
  };
}

class ReaderProcessFailure : public testing::TestWithParam<Failure> {};

TEST_P(ReaderProcessFailure, BecomesARefusalThatSaysWhy) {
  if (talvorin::kSanitized && !GetParam().underSanitizers) GTEST_SKIP() << "means something else under a sanitizer";
  // The clock's limit well past the processor's, so that a busy machine does not decide which
  // comes first; the hang alone gets a short one.
  ReaderProcessLimits limits = kLimits;
  limits.wallSeconds = std::string(GetParam().name) == "Hang" ? 3 : 120;
  const LoadResult result = InChild(
      [](SceneSink& sink) {
        // Half a scene sent before the failure changes nothing.
        for (int i = 0; i < 50000; ++i) sink.AddFace(sink.Root())->outer.assign(3, SUPoint3D{});
        return GetParam().read();
      },
      limits);
  EXPECT_EQ(result.code, std::string(GetParam().name) == "AddressSpace" ? kNotAModel : kReaderFailed);
  EXPECT_EQ(result.scene, nullptr);
  EXPECT_EQ(result.why, GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderProcessFailure, testing::ValuesIn(Failures()),
                         [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// The converter's thread is not the only one: a fork from a process with other threads running
// still hands back its scene.
TEST(ReaderProcess, WorksBesideOtherThreads) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) {
      std::vector<int> churn(1000, 1);
      churn.push_back(2);
    }
  });
  for (int i = 0; i < 20; ++i) {
    const LoadResult result = InChild([](SceneSink&) { return OneFace(); });
    EXPECT_EQ(result.code, kOpened) << result.why;
  }
  stop = true;
  busy.join();
}
#endif

}  // namespace
}  // namespace substitute
