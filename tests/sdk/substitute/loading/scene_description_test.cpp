// The scene-description loader behind SUModelCreateFromFile: the scene it builds and the codes of
// files it cannot read.
#include <gtest/gtest.h>

#include "sdk/extensions/open_failure.h"
#include "sdk/sdk.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/scene_json.h"
#include "scene_support.h"

namespace talvorin {
namespace {

using substitute::Scene;

// Goes through the public C entry point, so the tests see the code a caller would get. The string
// made from `file` lives until the call returns, which is as long as its `c_str()` is used here.
SUResult Open(const std::filesystem::path& file, SUModelRef& model) {
  return SUModelCreateFromFile(&model, file.string().c_str());
}

// `text` is the content to write for the case, and `name` becomes the test's name as it stands, so
// it has to be unique and made of letters and digits only, without spaces or dashes.
struct BadScene {
  const char* name;
  const char* text;
  SUResult expected;
};

class SceneLoaderRejects : public testing::TestWithParam<BadScene> {};

TEST_P(SceneLoaderRejects, WithItsCode) {
  test::TempDir dir;
  const auto file = dir.Write("scene.json", GetParam().text);
  SUModelRef model = SU_INVALID;
  // The loader is reached by way of a file on disk, not by calling ParseSceneDescription, so the
  // code also has to survive the trip out through the public call.
  EXPECT_EQ(Open(file, model), GetParam().expected);
  // The handle starts as SU_INVALID, so this fails if a refused open writes a model into it.
  EXPECT_TRUE(SUIsInvalid(model)) << "a failed open leaves no model";
}

// A right triangle in the plane z = 0, spliced into the larger scene text below. It is an array,
// so joining it with `+` needs a std::string on one side.
const char kFace[] = R"({"outer": [[0,0,0],[1,0,0],[1,1,0]]})";

// Most cases break one rule in otherwise valid JSON, so the code can be put down to that rule.
// Numbers sit just past a limit: 4294967296 is 2^32, one more than 32 bits hold, and a transform
// of 15 numbers is one short of 16. Read as signed, the version 18446744073709551615 would be -1
// and no longer look too new. In the last case "a" places "b" before "b" is declared; an unknown
// name gives kNotAModel, so kRecursiveDefinition also shows that later definitions are found.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoaderRejects,
    testing::Values(
        BadScene{"NotJson", "{\"version\": ", substitute::kNotAModel},
        BadScene{"EmptyFile", "", substitute::kNotAModel}, BadScene{"TopLevelList", "[]", substitute::kNotAModel},
        BadScene{"VersionText", R"({"version": "2020"})", substitute::kNotAModel},
        BadScene{"VersionTooNew", R"({"version": 2024})", substitute::kVersionNotSupported},
        BadScene{"MaterialsNotList", R"({"materials": {}})", substitute::kNotAModel},
        BadScene{"MaterialWithoutName", R"({"materials": [{"color": [1,2,3]}]})", substitute::kNotAModel},
        BadScene{"MaterialNameTwice", R"({"materials": [{"name": "a"}, {"name": "a"}]})", substitute::kNotAModel},
        BadScene{"ColorTwoChannels", R"({"materials": [{"name": "a", "color": [1,2]}]})", substitute::kNotAModel},
        BadScene{"ColorFiveChannels", R"({"materials": [{"name": "a", "color": [1,2,3,4,5]}]})", substitute::kNotAModel},
        BadScene{"ColorOutOfRange", R"({"materials": [{"name": "a", "color": [1,2,256]}]})", substitute::kNotAModel},
        BadScene{"ColorFraction", R"({"materials": [{"name": "a", "color": [1,2,0.5]}]})", substitute::kNotAModel},
        BadScene{"TextureWithoutFile", R"({"materials": [{"name": "a", "texture": {}}]})", substitute::kNotAModel},
        BadScene{"TextureScaleText", R"({"materials": [{"name": "a", "texture": {"file": "x.png", "s_scale": "1"}}]})",
                 substitute::kNotAModel},
        BadScene{"IdTooLarge", R"({"materials": [{"name": "a", "id": 4294967296}]})", substitute::kNotAModel},
        // Integers of 2^63 and more, which would wrap if read as signed numbers.
        BadScene{"IdPast64Bits", R"({"materials": [{"name": "a", "id": 18446744073709551615}]})",
                 substitute::kNotAModel},
        BadScene{"ColorPast64Bits", R"({"materials": [{"name": "a", "color": [1,2,18446744073709551615]}]})",
                 substitute::kNotAModel},
        BadScene{"VersionPast64Bits", R"({"version": 18446744073709551615})", substitute::kVersionNotSupported},
        BadScene{"VersionAt63Bits", R"({"version": 9223372036854775808})", substitute::kVersionNotSupported},
        // Two materials with one id would share one exported image.
        BadScene{"IdTwice", R"({"materials": [{"name": "a", "id": 7}, {"name": "b", "id": 7}]})",
                 substitute::kNotAModel},
        BadScene{"UnknownDefinition", R"({"entities": {"instances": [{"definition": "nope"}]}})",
                 substitute::kNotAModel},
        BadScene{"UnknownMaterial", R"({"entities": {"groups": [{"material": "nope"}]}})", substitute::kNotAModel},
        BadScene{"TransformFifteen", R"({"entities": {"groups": [{"transform": [1,0,0,0,0,1,0,0,0,0,1,0,0,0,0]}]}})",
                 substitute::kNotAModel},
        BadScene{"TransformText", R"({"entities": {"groups": [{"transform": "identity"}]}})", substitute::kNotAModel},
        BadScene{"HiddenText", R"({"entities": {"groups": [{"hidden": "yes"}]}})", substitute::kNotAModel},
        BadScene{"FaceWithoutOuter", R"({"entities": {"faces": [{}]}})", substitute::kNotAModel},
        BadScene{"PointTwoNumbers", R"({"entities": {"faces": [{"outer": [[0,0],[1,0,0],[1,1,0]]}]}})",
                 substitute::kNotAModel},
        BadScene{"StqWrongLength",
                 R"({"entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[1,1,0]], "front": {"stq": [[0,0,1]]}}]}})",
                 substitute::kNotAModel},
        BadScene{"AffineText",
                 R"({"entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[1,1,0]], "front": {"affine": 1}}]}})",
                 substitute::kNotAModel},
        BadScene{"DefinitionPlacesItself",
                 R"({"definitions": [{"name": "a", "entities": {"instances": [{"definition": "a"}]}}]})",
                 substitute::kRecursiveDefinition},
        BadScene{"DefinitionCycleThroughGroup",
                 R"({"definitions": [
                      {"name": "a", "entities": {"groups": [{"entities": {"instances": [{"definition": "b"}]}}]}},
                      {"name": "b", "entities": {"instances": [{"definition": "a"}]}}]})",
                 substitute::kRecursiveDefinition}),
    [](const testing::TestParamInfo<BadScene>& info) { return std::string(info.param.name); });

// A fault deep in nested groups is named by its path, the middle levels left out, and found in
// time linear in the depth.
TEST(SceneLoader, DeepFaultIsNamedWithoutItsWholePath) {
  std::string text = R"({"entities": )";
  // Each round opens an object, a list and an object, which the second loop closes with `}]}`.
  // Both loops must run equally often, or the text is no longer JSON and fails for another reason.
  for (int i = 0; i < 30; ++i) text += R"({"groups": [{"entities": )";
  // The first face has an outer loop of only two points, yet the fault expected is in the second,
  // `faces[1]`, which has no outer loop at all.
  text += R"({"faces": [{"outer": [[0,0,0],[1,0,0]]}, {"holes": []}]})";
  for (int i = 0; i < 30; ++i) text += "}]}";
  // The last brace closes the top-level object that the first line of the text opened.
  const auto loaded = substitute::ParseSceneDescription(text + "}", ".");
  EXPECT_EQ(loaded.code, substitute::kNotAModel);
  // The full path has 30 group steps after the first "entities": 7 are written out, 7 are left out
  // and 16 follow, and 7 + 7 + 16 = 30. Another depth in the loops above needs other numbers here.
  std::string expected = "entities";
  for (int i = 0; i < 7; ++i) expected += ".groups[0].entities";
  expected += " ... (7 levels) ... ";
  for (int i = 0; i < 16; ++i) expected += ".groups[0].entities";
  EXPECT_EQ(loaded.why, expected + ".faces[1].outer is missing");
}

TEST(SceneLoader, MissingFileAndUnknownExtensionHaveTheirOwnCodes) {
  test::TempDir dir;
  SUModelRef model = SU_INVALID;
  EXPECT_EQ(Open(dir.Path() / "missing.json", model), substitute::kFileUnreadable);
  // The reason belongs to the latest failed open, so it is read before the next call to Open; the
  // folder below gives a different text.
  EXPECT_EQ(OpenFailureReason(), "there is no file " + (dir.Path() / "missing.json").string());
  EXPECT_EQ(Open(dir.Path(), model), substitute::kUnsupportedExtension);
  EXPECT_EQ(OpenFailureReason(), dir.Path().string() + " is a folder, not a model file");
#ifdef TALVORIN_WITH_SKP
  // A file is told by its content: this one is named as SketchUp's and is not.
  EXPECT_EQ(Open(dir.Write("model.skp", "not ours"), model), substitute::kNotAModel);
#else
  EXPECT_EQ(Open(dir.Write("model.skp", "not ours"), model), substitute::kUnsupportedExtension);
#endif
  // The file exists, so this refusal comes from its kind and not from a failed read.
  EXPECT_EQ(Open(dir.Write("model.xyz", "not ours"), model), substitute::kUnsupportedExtension);
  // A folder whose name ends in .json gets another code than the plain folder above:
  // kFileUnreadable instead of kUnsupportedExtension.
  std::filesystem::create_directory(dir.Path() / "folder.json");
  EXPECT_EQ(Open(dir.Path() / "folder.json", model), substitute::kFileUnreadable);
  // One handle went through all the opens above without being reset, so none of them may have left
  // a model in it.
  EXPECT_TRUE(SUIsInvalid(model));
}

TEST(SceneLoader, BuildsTheSceneWithDefaults) {
  // The text leaves out the version, some colours, scales, ids and transforms on purpose, so that
  // the checks below can tell defaults from values read. "/base" is the folder that relative
  // texture paths start from.
  const auto loaded = substitute::ParseSceneDescription(R"({
    "materials": [
      {"name": "red", "color": [255, 0, 0]},
      {"name": "wood", "color": [10, 20, 30, 40], "texture": {"file": "tex/wood.png", "s_scale": 0.5}, "id": 1},
      {"name": "blue"}
    ],
    "definitions": [{"name": "leg", "entities": {"faces": [)" +
                                                            std::string(kFace) + R"(]}}],
    "entities": {
      "instances": [{"definition": "leg", "material": "red", "hidden": true,
                     "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]}],
      "groups": [{"material": null, "entities": {}}],
      "faces": [{"outer": [[0,0,0],[2,0,0],[2,2,0],[0,2,0]], "holes": [[[0.5,0.5,0],[1,0.5,0],[1,1,0]]],
                 "front": {"material": "wood"}, "back": {"material": "red", "affine": false}, "hidden": true}]
    }})",
                                                        "/base");
  // Stops the test here on a failure, since the next line dereferences the scene, which a refusal
  // need not have.
  ASSERT_EQ(loaded.code, substitute::kOpened) << loaded.why;
  const Scene& scene = *loaded.scene;
  EXPECT_EQ(scene.version, 2021);
  ASSERT_EQ(scene.materials.size(), 3u);
  // Ids: "wood" asked for 1, so the others take the next free ones in file order.
  EXPECT_EQ(scene.materials[0]->id, 2);
  // "red" comes first in the file but still gets 2, so an id asked for further down has to be
  // known before free ones are given out.
  EXPECT_EQ(scene.materials[1]->id, 1);
  EXPECT_EQ(scene.materials[2]->id, 3);
  // The fourth colour channel is the alpha.
  EXPECT_EQ(scene.materials[1]->color.alpha, 40);
  // "blue" is only a name: with no colour given, the red channel defaults to 255.
  EXPECT_EQ(scene.materials[2]->color.red, 255);
  ASSERT_NE(scene.materials[1]->texture, nullptr);
  EXPECT_EQ(scene.materials[1]->texture->file, std::filesystem::path("/base/tex/wood.png"));
  EXPECT_EQ(scene.materials[1]->texture->sScale, 0.5);
  // Only `s_scale` is in the text, so the other scale stays at 1.
  EXPECT_EQ(scene.materials[1]->texture->tScale, 1.0);

  ASSERT_EQ(scene.root.instances.size(), 1u);
  const auto& instance = *scene.root.instances[0];
  EXPECT_TRUE(instance.hidden);
  EXPECT_EQ(instance.material, scene.materials[0].get());
  // The 16 numbers keep their order from the file, so the move by 5, 6, 7 starts at index 12.
  EXPECT_EQ(instance.transform.values[12], 5.0);
  EXPECT_EQ(instance.definition->entities.faces.size(), 1u);
  ASSERT_EQ(scene.root.groups.size(), 1u);
  // A null material means none and is accepted, whereas a name that no material has is refused.
  EXPECT_EQ(scene.root.groups[0]->material, nullptr);
  EXPECT_FALSE(scene.root.groups[0]->hidden);
  // A group without a transform gets a 1 here, as the identity has.
  EXPECT_EQ(scene.root.groups[0]->transform.values[0], 1.0);

  ASSERT_EQ(scene.root.faces.size(), 1u);
  const auto& face = *scene.root.faces[0];
  // Four corners of the outer loop and three of the hole: the count takes in both.
  EXPECT_EQ(face.VertexCount(), 7u);
  EXPECT_TRUE(face.hidden);
  EXPECT_TRUE(face.front.affine) << "a side with a material is affine unless it says otherwise";
  EXPECT_FALSE(face.back.affine);
  // Sides and instances point at the scene's own material and hold no copy, so "red" is the same
  // object here as on the instance above.
  EXPECT_EQ(face.back.material, scene.materials[0].get());
}

TEST(SceneLoader, OlderVersionsAreRead) {
  // The version is kept as 2017 and not raised to the default of 2021.
  const auto loaded = substitute::ParseSceneDescription(R"({"version": 2017})", "/");
  ASSERT_EQ(loaded.code, substitute::kOpened);
  EXPECT_EQ(loaded.scene->version, 2017);
}

}  // namespace
}  // namespace talvorin
