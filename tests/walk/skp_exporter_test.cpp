// The scene walk: composed transforms, inherited materials, hidden entities, polygon limits, order.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "sdk/substitute/scene/scene.h"
#include "scene_support.h"
#include "walk/convert.h"
#include "walk/skp_exporter.h"

namespace talvorin {
namespace {

using substitute::Face;
using substitute::Scene;

// What the walk handed to face reading: the face (tagged by its first x), the inherited material
// and the transform.
struct Visit {
  int tag;
  std::string material;
  SUTransformation transform;
};

// Records hand-offs and limit events in one event list, so their order can be checked.
class WalkRecorder final : public ConversionObserver {
 public:
  explicit WalkRecorder(SKPExporter& exporter) { exporter.observer = this; }

  void FaceRead(const FaceVisit& v) override {
    const auto* face = static_cast<const Face*>(v.face.ptr);
    const auto* material = static_cast<const substitute::Material*>(v.groupMaterial.ptr);
    visits.push_back({static_cast<int>(face->outer[0].x), material ? material->name : "none", v.transform});
    if (!events.empty() && events.back().rfind("read ", 0) == 0 && lastTag == face) {
      events.back() = "read " + std::to_string(std::stoi(events.back().substr(5)) + 1);
    } else {
      events.push_back("read 1");
    }
    lastTag = face;
  }
  void PolygonWarning() override {
    events.push_back("warning");
    lastTag = nullptr;
  }
  void PolygonLimitReached() override {
    events.push_back("limit");
    lastTag = nullptr;
  }
  void WalkBudgetExceeded() override {
    events.push_back("budget");
    lastTag = nullptr;
  }

  std::vector<Visit> visits;
  std::vector<std::string> events;
  int faceCount = 0;  // the exporter's count when the walk ended (set by Walked)

 private:
  const Face* lastTag = nullptr;
};

using test::LoadScene;
using test::WalkScene;

// Walks the scene that `description` describes with a default exporter; what it handed over.
WalkRecorder Walked(const std::string& description) {
  auto scene = LoadScene(description);
  SKPExporter exporter;
  WalkRecorder recorder(exporter);
  WalkScene(exporter, *scene);
  recorder.faceCount = exporter.faceCount;
  return recorder;
}

// A hidden triangle whose first x is its tag: hidden faces are counted and handed over, not converted.
std::string Triangle(int tag, bool hidden = false) {
  const std::string x = std::to_string(tag);
  return R"({"outer": [[)" + x + R"(,0,0],[)" + x + R"(,1,0],[)" + x + R"(,0,1]], "hidden": )" +
         (hidden ? "true" : "false") + "}";
}

TEST(SKPExporterWalk, TopLevelFacesGetTheBaseTransformItself) {
  const WalkRecorder recorder = Walked(R"({"entities": {"faces": [)" + Triangle(1) + "]}}");
  ASSERT_EQ(recorder.visits.size(), 1u);
  const SUTransformation base = BaseTransform();
  for (int k = 0; k < 16; ++k) EXPECT_EQ(recorder.visits[0].transform.values[k], base.values[k]);
}

TEST(SKPExporterWalk, GroupInsideInstanceComposesBaseInstanceGroup) {
  // Instance: x scaled by 2 and moved 1000 along x. Group inside it: moved by (0.1, 0.1, 0).
  const WalkRecorder recorder = Walked(R"({
    "definitions": [{"name": "d", "entities": {"groups": [{
        "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0.1,0.1,0,1],
        "entities": {"faces": [)" +
                         Triangle(7) + R"(]}}]}}],
    "entities": {"instances": [{"definition": "d", "transform": [2,0,0,0, 0,1,0,0, 0,0,1,0, 1000,0,0,1]}]}})");
  ASSERT_EQ(recorder.visits.size(), 1u);
  // By hand: b = single(0.254); base x instance: [0] = single(2b), [12] = single(1000b);
  // times group: [12] = single(single(single(2b) * 0.1) + single(1000b)), [13] = single(b * 0.1).
  const double expected[16] = {
      0.5080000162124634,  0, 0, 0, 0, 0.2540000081062317, 0, 0, 0, 0, 0.2540000081062317, 0, 254.05081176757812,
      0.02540000155568123, 0, 1};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(recorder.visits[0].transform.values[k]),
              std::bit_cast<std::uint64_t>(expected[k]))
        << "element " << k << ": " << recorder.visits[0].transform.values[k];
  }
}

TEST(SKPExporterWalk, MaterialsAreHandedDownToTheNearestOwnMaterial) {
  const WalkRecorder recorder = Walked(R"({
    "materials": [{"name": "red"}, {"name": "blue"}],
    "definitions": [
      {"name": "inner", "entities": {"faces": [)" +
                         Triangle(3) + R"(]}},
      {"name": "outer", "entities": {
        "instances": [{"definition": "inner"}, {"definition": "inner", "material": "blue"}],
        "groups": [{"entities": {"faces": [)" +
                         Triangle(4) + R"(]}}],
        "faces": [)" + Triangle(5) +
                         R"(]}}],
    "entities": {
      "instances": [{"definition": "outer", "material": "red"}],
      "groups": [{"entities": {"faces": [)" +
                         Triangle(2) + R"(]}}],
      "faces": [)" + Triangle(1) +
                         R"(]}})");
  std::vector<std::pair<int, std::string>> got;
  for (const Visit& v : recorder.visits) got.emplace_back(v.tag, v.material);
  const std::vector<std::pair<int, std::string>> expected = {
      {3, "red"},   // an instance without material inside the red one inherits red
      {3, "blue"},  // a nested own material replaces it
      {4, "red"},   // a group without material inside the red instance
      {5, "red"},   // the definition's own faces
      {2, "none"},  // a top-level group without material: the null material
      {1, "none"},  // top-level faces: the null material
  };
  EXPECT_EQ(got, expected);
}

TEST(SKPExporterWalk, HiddenInstancesAndGroupsAreSkippedWithEverythingBelow) {
  const WalkRecorder recorder = Walked(R"({
    "definitions": [{"name": "d", "entities": {"faces": [)" +
                         Triangle(9) + R"(]}}],
    "entities": {
      "instances": [{"definition": "d", "hidden": true}, {"definition": "d"}],
      "groups": [{"hidden": true, "entities": {"instances": [{"definition": "d"}], "faces": [)" +
                         Triangle(8) + R"(]}}],
      "faces": [)" + Triangle(1, /*hidden=*/true) +
                         "," + Triangle(2) + R"(]}})");
  std::vector<int> tags;
  for (const Visit& v : recorder.visits) tags.push_back(v.tag);
  EXPECT_EQ(tags, (std::vector<int>{9, 1, 2})) << "the hidden face is handed over; hidden subtrees are not";
  EXPECT_EQ(recorder.faceCount, 3) << "hidden faces count, faces below hidden entities do not";
}

TEST(SKPExporterWalk, DefinitionPlacedThreeTimesIsWalkedThreeTimes) {
  std::string faces;
  for (int i = 0; i < 10; ++i) {
    if (i > 0) faces += ",";
    faces += Triangle(i);
  }
  const WalkRecorder recorder = Walked(R"({
    "definitions": [{"name": "d", "entities": {"faces": [)" +
                         faces + R"(]}}],
    "entities": {"instances": [
      {"definition": "d", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1]},
      {"definition": "d", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 20,0,0,1]},
      {"definition": "d", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 30,0,0,1]}]}})");
  EXPECT_EQ(recorder.faceCount, 30);
  ASSERT_EQ(recorder.visits.size(), 30u);
  for (int placement = 0; placement < 3; ++placement) {
    for (int i = 0; i < 10; ++i) {
      const Visit& v = recorder.visits[placement * 10 + i];
      EXPECT_EQ(v.tag, i);
      EXPECT_EQ(v.transform.values[12],
                static_cast<double>(static_cast<float>(0.2540000081062317 * 10 * (placement + 1))));
    }
  }
}

TEST(SKPExporterWalk, NestedGeometryComesBeforeTheEnclosingFaces) {
  const WalkRecorder recorder = Walked(R"({
    "definitions": [{"name": "d", "entities": {"groups": [{"entities": {"faces": [)" +
                         Triangle(1) + R"(]}}],
                                               "faces": [)" +
                         Triangle(2) + R"(]}}],
    "entities": {"faces": [)" +
                         Triangle(5) + R"(],
                 "groups": [{"entities": {"faces": [)" +
                         Triangle(4) + R"(]}}],
                 "instances": [{"definition": "d"}, {"definition": "d"}]}})");
  std::vector<int> tags;
  for (const Visit& v : recorder.visits) tags.push_back(v.tag);
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 1, 2, 4, 5}));
}

// Polygon limits. Each collection is a group whose face list names one hidden face of its own many
// times: counted and handed over like distinct faces, but never converted.
struct LimitCase {
  const char* name;
  std::vector<std::size_t> collections;
  std::vector<std::string> events;
  bool warningShown;
};

class PolygonLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(PolygonLimits, Events) {
  Scene scene;
  for (std::size_t n : GetParam().collections) {
    substitute::Group* group = scene.AddGroup(scene.root);
    Face* face = scene.AddFace(group->entities);
    face->outer = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    face->hidden = true;
    group->entities.faces.assign(n, face);
  }
  SKPExporter exporter;
  WalkRecorder recorder(exporter);
  WalkScene(exporter, scene);
  EXPECT_EQ(recorder.events, GetParam().events);
  EXPECT_EQ(exporter.polygonWarningShown, GetParam().warningShown);
  std::size_t total = 0;
  for (std::size_t n : GetParam().collections) total += n;
  EXPECT_EQ(exporter.faceCount, static_cast<std::int32_t>(total));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonLimits,
    testing::Values(LimitCase{"Exactly50000", {50000}, {"read 50000"}, false},
                    LimitCase{"Just50001", {50001}, {"warning", "read 50001"}, true},
                    LimitCase{"WarningOnceBeforeTheSecondCollection",
                              {40000, 20000, 10000},
                              {"read 40000", "warning", "read 20000", "read 10000"},
                              true},
                    LimitCase{"Exactly200000", {200000}, {"warning", "read 200000"}, true},
                    LimitCase{"Just200001", {200001}, {"limit"}, false},
                    LimitCase{"FirstCollectionOverTheLimit", {250000}, {"limit"}, false},
                    LimitCase{"LimitIsSticky",
                              {150000, 60000, 0, 1, 5, 1},
                              {"warning", "read 150000", "limit", "limit", "limit", "limit"},
                              true},
                    LimitCase{"NoWarningAfterTheLimit", {10000, 195000, 1}, {"read 10000", "limit", "limit"}, false}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// Past 2^31 faces the count would wrap negative and let the faces after it in again.
TEST(SKPExporterWalk, FaceCountStopsAtTheLargest32BitValue) {
  for (const std::int32_t start : {2147483647, 2147483000}) {
    SKPExporter exporter;
    exporter.faceCount = start;
    Scene scene;
    Face* face = scene.AddFace(scene.root);
    face->outer = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    face->hidden = true;
    scene.root.faces.assign(1000, face);
    WalkRecorder recorder(exporter);
    WalkScene(exporter, scene);
    EXPECT_EQ(exporter.faceCount, 2147483647) << start;
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"limit"})) << start;
  }
}

// Definitions that each place the one below twice, `depth` levels over a hidden triangle: a few
// hundred bytes that ask for 2^depth placements. The top level places the chain and has a face
// of its own (tag 7), read after the placements.
std::string DoublingChain(int depth) {
  std::string definitions = R"({"name": "d0", "entities": {"faces": [)" + Triangle(1, true) + "]}}";
  for (int k = 1; k <= depth; ++k) {
    const std::string below = R"({"definition": "d)" + std::to_string(k - 1) + R"("})";
    definitions += R"(, {"name": "d)" + std::to_string(k) + R"(", "entities": {"instances": [)" + below + ", " + below + "]}}";
  }
  return R"({"definitions": [)" + definitions + R"(], "entities": {"instances": [{"definition": "d)" +
         std::to_string(depth) + R"("}], "faces": [)" + Triangle(7, true) + "]}}";
}

TEST(SKPExporterWalk, WalkStopsAtItsBudget) {
  auto scene = LoadScene(DoublingChain(40));
  SKPExporter exporter;
  exporter.walkBudget = 1000;
  WalkRecorder recorder(exporter);
  WalkScene(exporter, *scene);
  EXPECT_TRUE(exporter.walkBudgetExceeded);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back(), "budget") << "told once, and nothing read after it";
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "budget"), 1);
  EXPECT_GT(recorder.visits.size(), 0u) << "what was read before the budget ran out stays";
  EXPECT_LT(recorder.visits.size(), 1000u);
}

TEST(SKPExporterWalk, WalkWithinItsBudgetIsWhole) {
  // 1 + 2 + ... + 32 instances and as many collections, plus the top level: 127 steps.
  auto scene = LoadScene(DoublingChain(5));
  for (const std::size_t budget : {127, 126}) {
    SKPExporter exporter;
    exporter.walkBudget = budget;
    WalkRecorder recorder(exporter);
    WalkScene(exporter, *scene);
    EXPECT_EQ(exporter.walkBudgetExceeded, budget < 127) << budget;
    EXPECT_EQ(recorder.visits.size(), budget < 127 ? 31u : 33u) << budget << ": the chain's faces and the top one";
  }
}

}  // namespace
}  // namespace talvorin
