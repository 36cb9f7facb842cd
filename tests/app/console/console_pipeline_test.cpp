// The console programs on many models at once: folders, an output folder, parallel conversions,
// the line per model, quiet runs and the JSON report; talt-info's checks and exports.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "modelfile/model_reader.h"
#include "test_paths.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvorin {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` in `folder` with `arguments` as the shell takes them.
ProgramRun RunProgram(const char* program, const fs::path& folder, const std::string& arguments) {
  const std::string command =
      "cd '" + folder.string() + "' && '" + program + "' " + arguments + " >stdout.txt 2>stderr.txt";
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto out = test::ReadBytes(folder / "stdout.txt"), err = test::ReadBytes(folder / "stderr.txt");
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  return run;
}

// A scene of one flat face with `corners` corners on a circle: slow to convert (a fraction of a
// second for 200 000), for the tests that need a conversion still running.
std::string CircleScene(int corners) {
  std::string scene = R"({"entities": {"faces": [{"outer": [)";
  for (int i = 0; i < corners; ++i) {
    const double angle = 6.283185307179586 * i / corners;
    scene += (i ? "," : "") + std::string("[") + std::to_string(std::cos(angle)) + "," + std::to_string(std::sin(angle)) + ",0]";
  }
  return scene + "]}]}}";
}

// A folder of models: two good ones (one textured, one in a subfolder), one that cannot be read and,
// where they are here, the shared SketchUp models. Returns how many models it holds.
std::size_t MakeModels(const fs::path& in, bool withSharedModels = false) {
  const fs::path fixtures = test::paths::kFixtures;
  fs::create_directories(in / "sub");
  fs::copy_file(fixtures / "textured_cube.json", in / "textured_cube.json");
  fs::copy_file(fixtures / "checker.png", in / "checker.png");
  fs::copy_file(fixtures / "glass.png", in / "glass.png");
  fs::copy_file(fixtures / "face_with_hole.json", in / "sub" / "face_with_hole.json");
  std::ofstream(in / "broken.json") << "{\"entities\": {\"faces\": [";  // cut short
  std::ofstream(in / "notes.txt") << "not a model";
  std::size_t models = 3;
  const fs::path shared = test::paths::kSharedModels;
  if (withSharedModels && fs::exists(shared)) {
    fs::copy(shared, in / "shared", fs::copy_options::recursive);
    // The SketchUp files are the SketchUp reader's tests; many of them are of versions not read
    // yet, whose refusals would blur what this test counts.
    fs::remove_all(in / "shared" / "skp");
    for (const auto& entry : fs::recursive_directory_iterator(in / "shared")) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
      models += entry.path().extension() == ".dae" ? 1 : 0;
    }
  }
  return models;
}

// The textured cube as `folder`/x.json, with its two images beside it.
void TexturedCubeIn(const fs::path& folder) {
  const fs::path fixtures = test::paths::kFixtures;
  fs::copy_file(fixtures / "textured_cube.json", folder / "x.json");
  fs::copy_file(fixtures / "checker.png", folder / "checker.png");
  fs::copy_file(fixtures / "glass.png", folder / "glass.png");
}

// Every file below `folder` by its path there, with its bytes.
std::map<std::string, std::vector<unsigned char>> Files(const fs::path& folder) {
  std::map<std::string, std::vector<unsigned char>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).string()] = test::ReadBytes(entry.path());
  }
  return files;
}

TEST(ConsolePipeline, FolderIntoAnOutputFolderInParallelWithAReport) {
  test::TempDir dir;
  const std::size_t models = MakeModels(dir.Path() / "in", /*withSharedModels=*/true);
  const ProgramRun parallel = RunProgram(test::paths::kImportExe, dir.Path(), "-o out -j 2 --report report.json in");
  EXPECT_EQ(parallel.status, 1) << "a broken model makes the run fail, the others are converted";
  EXPECT_NE(parallel.err.find("in/broken.json: SketchUp Import: Unable to import model, Error code: 12\n"),
            std::string::npos)
      << parallel.err;
  EXPECT_NE(parallel.out.find("wrote out/sub/face_with_hole.talt: 1 mesh, 16 triangles, 0 textures ("),
            std::string::npos)
      << parallel.out;
  // A line per model written, in the models' (sorted) order whatever order the conversions end in.
  std::vector<std::string> wrote;
  std::istringstream lines(parallel.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("wrote ", 0), 0u) << line;
    wrote.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(wrote.size(), models - 1);
  EXPECT_TRUE(std::is_sorted(wrote.begin(), wrote.end())) << parallel.out;

  const ProgramRun serial = RunProgram(test::paths::kImportExe, dir.Path(), "--output serial --jobs 1 in");
  EXPECT_EQ(serial.status, 1);
  const auto written = Files(dir.Path() / "out");
  EXPECT_EQ(written, Files(dir.Path() / "serial")) << "the same bytes as one conversion at a time";
  for (const char* file : {"textured_cube.talt", "sub/face_with_hole.talt", "images/textured_cube0tex.jpg"}) {
    EXPECT_TRUE(written.count(file)) << file;
  }
  EXPECT_FALSE(written.count("broken.talt")) << "a model that cannot be opened gets no model file";
  EXPECT_FALSE(fs::exists(dir.Path() / "in" / "textured_cube.talt")) << "nothing is written beside the inputs";

  std::ifstream reportFile(dir.Path() / "report.json");
  const nlohmann::json report = nlohmann::json::parse(reportFile, nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  ASSERT_EQ(report["models"].size(), models);
  std::map<std::string, nlohmann::json> byInput;
  for (const auto& entry : report["models"]) byInput[entry["input"].get<std::string>()] = entry;
  const nlohmann::json& broken = byInput["in/broken.json"];
  EXPECT_EQ(broken["status"], "failed");
  EXPECT_EQ(broken["openCode"], 12);
  EXPECT_EQ(broken["messages"][0]["text"], "Unable to import model, Error code: 12");
  EXPECT_FALSE(broken.contains("output")) << "it names no model file";
  EXPECT_EQ(byInput["in/textured_cube.json"]["status"], "converted");
  EXPECT_EQ(byInput["in/sub/face_with_hole.json"]["status"], "converted");
  for (const auto& [input, entry] : byInput) {
    if (input == "in/broken.json") continue;
    EXPECT_NE(entry["status"], "failed") << input;
    EXPECT_FALSE(entry.contains("openCode")) << input;
    const ReadResult model = ReadModelFile(dir.Path() / entry["output"].get<std::string>());
    ASSERT_EQ(model.error, ReadError::None) << input;
    long long triangles = 0;
    for (const auto& mesh : model.model.meshes) triangles += mesh->indexCount / 3;
    EXPECT_EQ(entry["triangles"], triangles) << input;
    EXPECT_EQ(entry["meshes"], model.model.meshCount) << input;
    EXPECT_GE(entry["seconds"].get<double>(), 0.0) << input;
  }
  EXPECT_EQ(byInput["in/textured_cube.json"]["textures"]["written"], 1);
}

TEST(ConsolePipeline, QuietPrintsOnlyProblems) {
  test::TempDir dir;
  MakeModels(dir.Path() / "in");
  const ProgramRun quiet = RunProgram(test::paths::kImportExe, dir.Path(), "-q in/textured_cube.json");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(fs::exists(dir.Path() / "in" / "textured_cube.talt"));
  const ProgramRun problems =
      RunProgram(test::paths::kImportExe, dir.Path(), "--quiet in/broken.json in/sub/face_with_hole.json");
  EXPECT_EQ(problems.status, 1);
  EXPECT_EQ(problems.out, "");
  EXPECT_EQ(problems.err.find("in/broken.json: SketchUp Import: Unable to import model, Error code: 12\n"), 0u)
      << "each problem names its model: " << problems.err;
}

// A model that cannot be opened gets no model file, and one that an earlier run wrote stays as it
// was: an empty model file there would look like a result.
TEST(ConsolePipeline, AFailedOpenWritesNoModelFileAndKeepsAnEarlierOne) {
  test::TempDir dir;
  const std::string earlier = "the model file of an earlier run";
  struct Case {
    const char* input;    // written in the folder unless null content
    const char* content;  // null: the input does not exist
  };
  for (const Case& c : {Case{"moved.skp", nullptr}, Case{"letter.skp", "%PDF-1.4 not a model"},
                        Case{"cut.json", "{\"entities\": "}, Case{"newer.skp", "\xFF\xFE\xFF\x0ES\x00k\x00"}}) {
    const fs::path input = dir.Path() / c.input;
    if (c.content != nullptr) std::ofstream(input, std::ios::binary) << c.content;
    const fs::path output = fs::path(input).replace_extension(".talt");
    std::ofstream(output, std::ios::binary) << earlier;
    const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), std::string("--report r.json ") + c.input);
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_NE(run.err.find("Unable to import model"), std::string::npos) << c.input << ": " << run.err;
    EXPECT_EQ(test::ReadBytes(output), std::vector<unsigned char>(earlier.begin(), earlier.end()))
        << c.input << ": the earlier model file is as it was";
    fs::remove(output);
    const ProgramRun again = RunProgram(test::paths::kImportExe, dir.Path(), c.input);
    EXPECT_EQ(again.status, 1) << c.input;
    EXPECT_FALSE(fs::exists(output)) << c.input << ": no model file is written";
    EXPECT_FALSE(fs::exists(dir.Path() / "images")) << c.input;
    std::ifstream reportFile(dir.Path() / "r.json");
    const nlohmann::json report = nlohmann::json::parse(reportFile, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << c.input;
    EXPECT_EQ(report["models"][0]["status"], "failed") << c.input;
    EXPECT_FALSE(report["models"][0].contains("output")) << c.input;
  }
}

// A list split into shards, run side by side by GNU parallel as a cluster's job array would run
// them: every model is converted once, in one shard, with the bytes of a run of the whole list;
// models whose texture names may meet (t, t1, t12 in one folder) stay in one shard.
TEST(ConsolePipeline, ShardsConvertEveryModelOnce) {
  test::TempDir dir;
  const fs::path fixtures = test::paths::kFixtures;
  const fs::path in = dir.Path() / "in";
  fs::create_directories(in / "sub");
  for (const char* name : {"t.json", "t1.json", "t12.json", "sub/t.json"}) fs::copy_file(fixtures / "textured_cube.json", in / name);
  for (const char* image : {"checker.png", "glass.png"}) {
    fs::copy_file(fixtures / image, in / image);
    fs::copy_file(fixtures / image, in / "sub" / image);
  }
  for (const char* name : {"a.json", "b.json", "c.json", "d.json", "sub/e.json"}) fs::copy_file(fixtures / "face_with_hole.json", in / name);
  const ProgramRun whole = RunProgram(test::paths::kImportExe, dir.Path(), "-q -j 1 -o whole --report whole.json in");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string command = "cd '" + dir.Path().string() + "' && parallel --will-cite '" +
                              std::string(test::paths::kImportExe) +
                              "' -q -o sharded --shard {}/4 --report shard{}.json in ::: 1 2 3 4 2>parallel.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << "GNU parallel (Debian's package parallel) runs the four shards";
  std::map<std::string, int> converted;
  std::map<std::string, int> shardOf;
  for (int shard = 1; shard <= 4; ++shard) {
    std::ifstream reportFile(dir.Path() / ("shard" + std::to_string(shard) + ".json"));
    const nlohmann::json report = nlohmann::json::parse(reportFile, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << shard;
    for (const auto& entry : report["models"]) {
      const std::string input = entry["input"].get<std::string>();
      ++converted[input];
      shardOf[input] = shard;
      EXPECT_EQ(entry["status"], "converted") << input;
    }
  }
  std::ifstream wholeFile(dir.Path() / "whole.json");
  const nlohmann::json wholeReport = nlohmann::json::parse(wholeFile, nullptr, false);
  ASSERT_EQ(wholeReport["models"].size(), 9u);
  for (const auto& entry : wholeReport["models"]) {
    EXPECT_EQ(converted[entry["input"].get<std::string>()], 1) << entry["input"] << " is converted once";
  }
  EXPECT_EQ(converted.size(), 9u);
  EXPECT_EQ(shardOf["in/t.json"], shardOf["in/t1.json"]);
  EXPECT_EQ(shardOf["in/t.json"], shardOf["in/t12.json"]);
  EXPECT_EQ(Files(dir.Path() / "sharded"), Files(dir.Path() / "whole")) << "the bytes of the whole run";
  // Parts that are not parts are a usage error.
  for (const char* bad : {"0/4", "5/4", "1/0", "2", "a/b", "1/4/2"}) {
    const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), std::string("--shard ") + bad + " in");
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("--shard takes I/N"), std::string::npos) << bad << ": " << run.err;
  }
}

// Into one output folder, several folder arguments each keep their own name, so that their models
// (two x.json here, and their textures) do not meet; one folder argument is mirrored as it is.
TEST(ConsolePipeline, SeveralFoldersIntoOneOutputFolderKeepTheirNames) {
  test::TempDir dir;
  const fs::path fixtures = test::paths::kFixtures;
  for (const char* folder : {"cafe_table", "cessna"}) {
    fs::create_directories(dir.Path() / folder / "meshes");
    fs::copy_file(fixtures / "textured_cube.json", dir.Path() / folder / "meshes" / "x.json");
    fs::copy_file(fixtures / "checker.png", dir.Path() / folder / "meshes" / "checker.png");
    fs::copy_file(fixtures / "glass.png", dir.Path() / folder / "meshes" / "glass.png");
  }
  const ProgramRun several = RunProgram(test::paths::kImportExe, dir.Path(), "-q -o out cafe_table/ cessna");
  EXPECT_EQ(several.status, 0) << several.err;
  for (const char* file : {"out/cafe_table/meshes/x.talt", "out/cessna/meshes/x.talt",
                           "out/cafe_table/meshes/images/x0tex.jpg", "out/cessna/meshes/images/x0tex.jpg"}) {
    EXPECT_TRUE(fs::exists(dir.Path() / file)) << file;
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "out" / "meshes"));
  const ProgramRun one = RunProgram(test::paths::kImportExe, dir.Path(), "-q -o single cessna");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(fs::exists(dir.Path() / "single" / "meshes" / "x.talt")) << "one folder argument, as it always was";
}

// An output folder that cannot take the model files is said once, before anything is converted,
// as a usage error; one that is not there yet is made.
TEST(ConsolePipeline, AnOutputFolderThatCannotBeUsedIsSaidOnceBeforeConverting) {
  test::TempDir dir;
  fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", dir.Path() / "a.json");
  fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", dir.Path() / "b.json");
  std::ofstream(dir.Path() / "notes.txt") << "a file";
  struct Case {
    const char* output;
    const char* says;
  };
  for (const Case& c : {Case{"notes.txt", "talvorin-import: the output folder notes.txt is not a folder\n"},
                        Case{"notes.txt/sub", "talvorin-import: the output folder notes.txt/sub cannot be made ("}}) {
    const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), std::string("-o ") + c.output + " a.json b.json");
    EXPECT_EQ(run.status, 2) << c.output;
    EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << c.output << ": " << run.err;
    EXPECT_EQ(run.err.find("talvorin-import", 1), std::string::npos) << "said once: " << run.err;
    EXPECT_EQ(run.out, "") << "nothing converted";
  }
  EXPECT_EQ(test::ReadBytes(dir.Path() / "notes.txt").size(), 6u) << "the file in the way is as it was";
  const ProgramRun made = RunProgram(test::paths::kImportExe, dir.Path(), "-q -o new/folder a.json");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::exists(dir.Path() / "new" / "folder" / "a.talt"));
}

// A folder's JSON files are models only where they start as scene descriptions: a run's own report
// in the folder is not converted by the next run, nor a manifest; named, a file is still read.
TEST(ConsolePipeline, AFolderSearchTakesOnlyTheJsonFilesThatAreScenes) {
  test::TempDir dir;
  const fs::path in = dir.Path() / "in";
  fs::create_directories(in);
  fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", in / "hole.json");
  std::ofstream(in / "spaced.json") << "\xEF\xBB\xBF \n {\n  \"version\": 2021, \"entities\": {}}";
  std::ofstream(in / "package.json") << "{\"name\": \"models\", \"version\": \"1.0.0\"}";
  std::ofstream(in / "empty.json") << "{}";
  const ProgramRun first = RunProgram(test::paths::kImportExe, dir.Path(), "--report in/report.json in");
  EXPECT_TRUE(fs::exists(in / "hole.talt")) << first.err;
  EXPECT_TRUE(fs::exists(in / "spaced.talt")) << "a scene description after a byte-order mark and spaces";
  const ProgramRun second = RunProgram(test::paths::kImportExe, dir.Path(), "--report in/report2.json in");
  for (const char* other : {"report.talt", "report2.talt", "package.talt", "empty.talt"}) {
    EXPECT_FALSE(fs::exists(in / other)) << other << " is not a model: " << second.err;
  }
  std::ifstream reportFile(in / "report2.json");
  const nlohmann::json report = nlohmann::json::parse(reportFile, nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  EXPECT_EQ(report["models"].size(), 2u) << report.dump();
  // Named, the report is read as a scene: it has nothing to draw, and says so.
  const ProgramRun named = RunProgram(test::paths::kImportExe, dir.Path(), "in/report.json");
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("The model has no faces to convert."), std::string::npos) << named.err;
}

// Two models that would write one model file: the first is converted, the second is not, and says
// why; folders without models say so.
TEST(ConsolePipeline, ModelsThatWouldShareAModelFile) {
  test::TempDir dir;
  const fs::path fixtures = test::paths::kFixtures;
  fs::create_directories(dir.Path() / "a");
  fs::create_directories(dir.Path() / "b");
  fs::create_directories(dir.Path() / "empty");
  fs::copy_file(fixtures / "face_with_hole.json", dir.Path() / "a" / "face.json");
  fs::copy_file(fixtures / "hidden_face.json", dir.Path() / "b" / "face.json");
  const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), "-o out a/face.json b/face.json empty");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("talvorin-import: empty: no model file in it\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("talvorin-import: b/face.json: not converted: its model file is that of a/face.json\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(test::ReadBytes(dir.Path() / "out" / "face.talt"),
            test::ReadBytes(fixtures / "golden" / "face_with_hole.talt"));
}

// The same model file however its path is written: ./x, a//x, a/../a/x and a folder reached
// through a link all name one file, which only the first model writes, also with -j.
TEST(ConsolePipeline, OneModelFileHoweverItsPathIsWritten) {
  const fs::path fixtures = test::paths::kFixtures;
  struct Case {
    const char* name;
    const char* arguments;
    const char* second;  // the model that is not converted
  } cases[] = {
      {"dot", "x.json ./x.obj", "./x.obj"},
      {"double slash", "a/x.json a//x.obj", "a//x.obj"},
      {"up and down", "a/x.json a/../a/x.obj", "a/../a/x.obj"},
      {"a folder link", "a/x.json link/x.obj", "link/x.obj"},
      {"in parallel", "-j 2 x.json ./x.obj", "./x.obj"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "a");
    for (const fs::path& folder : {dir.Path(), dir.Path() / "a"}) {
      fs::copy_file(fixtures / "face_with_hole.json", folder / "x.json");
      std::ofstream(folder / "x.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    std::error_code ec;
    fs::create_directory_symlink("a", dir.Path() / "link", ec);
    if (ec) {
      std::printf("not checked: %s, no symbolic links here\n", c.name);
      continue;
    }
    const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), c.arguments);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(std::string(c.second) + ": not converted: its model file is that of "), std::string::npos)
        << c.name << ": " << run.err;
    const fs::path written = std::string(c.arguments).find("a/") != std::string::npos ? dir.Path() / "a" / "x.talt"
                                                                                    : dir.Path() / "x.talt";
    EXPECT_EQ(test::ReadBytes(written), test::ReadBytes(fixtures / "golden" / "face_with_hole.talt")) << c.name;
  }
}

// The report never replaces what the run reads or writes, nor anything but a file: such a target
// is a usage error before anything is converted. A report that cannot be written leaves no half
// file.
TEST(ConsolePipeline, ReportTargetsThatWouldDestroyAFile) {
  struct Case {
    const char* report;
    int status;
    const char* says;
  } cases[] = {
      {"x.json", 2, "is a model the run reads"},
      {"./a/../x.json", 2, "is a model the run reads"},
      {"x.talt", 2, "is a model file the run writes"},
      {"images/x0tex.jpg", 2, "is a texture image the run writes"},
      {"images/x12tex.jpg", 2, "is a texture image the run writes"},
      {"a", 2, "is a folder"},
      {"/dev/null", 2, "is not a regular file"},
      {"pipe", 2, "is not a regular file"},
      {"no/such/folder/report.json", 1, "could not be written"},
      {"images/other0tex.jpg", 0, ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "a");
    TexturedCubeIn(dir.Path());
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
    const auto input = test::ReadBytes(dir.Path() / "x.json");
    const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), std::string("-q --report ") + c.report + " x.json");
    EXPECT_EQ(run.status, c.status) << c.report << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.report << ": " << run.err;
    EXPECT_EQ(test::ReadBytes(dir.Path() / "x.json"), input) << c.report;
    EXPECT_EQ(fs::exists(dir.Path() / "x.talt"), c.status != 2) << c.report << ": converted only when allowed";
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      EXPECT_NE(entry.path().extension(), ".partial") << c.report << ": " << entry.path() << " is left behind";
    }
  }
}

// A folder standing where the model file and where a texture go: neither is written, the report
// says the model failed, and no half-written file is left beside either.
TEST(ConsolePipeline, FoldersInTheOutputsWayFailTheModelAndLeaveNothing) {
  test::TempDir dir;
  TexturedCubeIn(dir.Path());
  fs::create_directories(dir.Path() / "x.talt" / "kept");
  fs::create_directories(dir.Path() / "images" / "x0tex.jpg" / "kept");
  const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), "-q --report report.json x.json");
  EXPECT_EQ(run.status, 1) << run.err;
  std::ifstream reportFile(dir.Path() / "report.json");
  const nlohmann::json report = nlohmann::json::parse(reportFile, nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  EXPECT_EQ(report["models"][0]["status"], "failed");
  EXPECT_TRUE(fs::is_directory(dir.Path() / "x.talt" / "kept"));
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path() << " is left behind";
  }
}

// A report that cannot be written whole, as on a full disk (a file-size limit the models' files
// fit in, the report of sixty-four models not), leaves no half file.
TEST(ConsolePipeline, AReportCutByAFullDiskLeavesNoPartialFile) {
  const fs::path fixtures = test::paths::kFixtures;
  test::TempDir dir;
  fs::create_directories(dir.Path() / "in");
  for (int k = 0; k < 64; ++k) {
    fs::copy_file(fixtures / "face_with_hole.json", dir.Path() / "in" / ("model_" + std::to_string(k) + ".json"));
  }
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the child inherits it ignored
  rlimit small = before;
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), "-q --report report.json in");
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_NE(run.err.find("could not be written"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(dir.Path() / "in" / "model_0.talt")) << "the models themselves fit";
  EXPECT_FALSE(fs::exists(dir.Path() / "report.json"));
  EXPECT_FALSE(fs::exists(dir.Path() / "report.json.partial"));
}

// A disk too full for the model file (a file-size limit its textures fit in, its model file not):
// the model is as it was, its earlier model file and images alike, and nothing is left behind.
TEST(ConsolePipeline, AModelFileTheDiskCannotTakeLeavesTheModelAsItWas) {
  test::TempDir dir;
  TexturedCubeIn(dir.Path());
  fs::create_directories(dir.Path() / "images");
  std::ofstream(dir.Path() / "x.talt") << "an earlier run's model file";
  std::ofstream(dir.Path() / "images" / "x0tex.jpg") << "an earlier run's image";
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the child inherits it ignored
  rlimit small = before;
  small.rlim_cur = 4096;  // the textures are a few hundred bytes, a mesh record alone more
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), "-q x.json");
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Unable to write model file"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadBytes(dir.Path() / "x.talt").size(), std::string("an earlier run's model file").size());
  EXPECT_EQ(test::ReadBytes(dir.Path() / "images" / "x0tex.jpg").size(), std::string("an earlier run's image").size())
      << "the earlier image stays with the earlier model file";
  std::vector<std::string> images;
  for (const auto& entry : fs::directory_iterator(dir.Path() / "images")) images.push_back(entry.path().filename());
  EXPECT_EQ(images, std::vector<std::string>{"x0tex.jpg"}) << "no new image, nothing under a temporary name";
}

// Parallel conversions hold a file open only while their process runs: with 24 descriptors, 121
// models convert, though the first takes long enough for all the others to end before it. A
// parent that ignores SIGCHLD (which the program inherits) does not lose its conversions.
TEST(ConsolePipeline, ParallelRunsNeedFewDescriptorsAndSurviveAnIgnoredSigchld) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "in");
  dir.Write("in/a-slow.json", CircleScene(200000));
  for (int i = 0; i < 120; ++i) {
    fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", dir.Path() / "in" / ("m" + std::to_string(i) + ".json"));
  }
  const std::string program = std::string("'") + test::paths::kImportExe + "'";
  const ProgramRun few = RunProgram("/bin/sh", dir.Path(), "-c \"ulimit -n 24; exec " + program + " -q -j 2 in\"");
  EXPECT_EQ(few.status, 0) << few.err.substr(0, 500);
  std::size_t written = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path() / "in")) written += entry.path().extension() == ".talt";
  EXPECT_EQ(written, 121u);
  fs::remove_all(dir.Path() / "in");
  fs::create_directories(dir.Path() / "in");
  for (const char* name : {"a.json", "b.json", "c.json"}) {
    fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", dir.Path() / "in" / name);
  }
  // perl, which every Debian system has, starts the program with SIGCHLD ignored.
  const ProgramRun ignoring = RunProgram("/usr/bin/timeout", dir.Path(),
                                         "120 perl -e '$SIG{CHLD} = \"IGNORE\"; exec @ARGV' " + program + " -q -j 2 in");
  EXPECT_EQ(ignoring.status, 0) << ignoring.err;
  for (const char* name : {"a.talt", "b.talt", "c.talt"}) EXPECT_TRUE(fs::exists(dir.Path() / "in" / name)) << name;
}

// Ended by a signal, a parallel run ends its conversion processes and waits for them: no model
// file appears after it ended, and no temporary file is left.
TEST(ConsolePipeline, SignalledRunEndsItsProcessesFirst) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "in");
  const std::string circle = CircleScene(400000);
  for (int i = 0; i < 6; ++i) dir.Write("in/slow" + std::to_string(i) + ".json", circle);
  const std::string program = std::string("'") + test::paths::kImportExe + "'";
  const ProgramRun run = RunProgram(
      "/bin/sh", dir.Path(),
      "-c \"" + program + " -q -j 2 in & run=\\$!; sleep 0.3; kill -TERM \\$run; wait \\$run; echo \\$? >status.txt; "
      "ls in >before.txt; sleep 2; ls in >after.txt\"");
  const auto status = test::ReadBytes(dir.Path() / "status.txt");
  EXPECT_EQ(std::string(status.begin(), status.end()), "143\n") << "ended by SIGTERM: " << run.err;
  const auto before = test::ReadBytes(dir.Path() / "before.txt"), after = test::ReadBytes(dir.Path() / "after.txt");
  EXPECT_EQ(std::string(before.begin(), before.end()), std::string(after.begin(), after.end()))
      << "a model file appeared after the run ended";
  for (const auto& entry : fs::directory_iterator(dir.Path() / "in")) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
  }
}

// A worker that dies takes only its model with it: that model is reported with how the worker
// ended, another worker takes its place, and every other model converts.
TEST(ConsolePipeline, AWorkerThatDiesFailsItsModelAlone) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "in");
  dir.Write("in/a-slow.json", CircleScene(2000000));
  for (int i = 0; i < 8; ++i) {
    fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", dir.Path() / "in" / ("m" + std::to_string(i) + ".json"));
  }
  const std::string program = std::string("'") + test::paths::kImportExe + "'";
  // The first worker takes the first model, the slow one; it is killed while at it.
  const ProgramRun run = RunProgram(
      "/bin/sh", dir.Path(),
      "-c \"" + program + " -q -j 2 in & run=\\$!; sleep 0.5; kill -KILL \\$(cat /proc/\\$run/task/*/children | "
      "tr ' ' '\\n' | head -n 1); wait \\$run\"");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("in/a-slow.json: the conversion ended abnormally (signal 9)"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "in" / "a-slow.talt"));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(fs::exists(dir.Path() / "in" / ("m" + std::to_string(i) + ".talt"))) << i;
}

// A message that comes again and again (the polygon limit's, once per collection past it) is
// printed once and counted: once more with its count at the end, and in the report with it.
TEST(ConsolePipeline, RepeatedMessagesAreSaidOnceWithTheirCount) {
  test::TempDir dir;
  std::string placements;
  for (int i = 0; i < 1000; ++i) placements += std::string(i ? "," : "") + R"({"definition": "d0"})";
  std::string top;
  for (int i = 0; i < 210; ++i) top += std::string(i ? "," : "") + R"({"definition": "d1"})";
  // 210 000 faces, one per collection: past 200 000, each of the last 10 000 collections is refused.
  dir.Write("many.json", R"({"definitions": [
      {"name": "d0", "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]]}]}},
      {"name": "d1", "entities": {"instances": [)" + placements + R"(]}}],
    "entities": {"instances": [)" + top + "]}}");
  const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), "-q --report report.json many.json");
  EXPECT_EQ(run.status, 1);
  const std::string limit = "TALVORIN Import: This model exceeds the 200 000 polygon limit and can not be imported.";
  EXPECT_EQ(run.err, "TALVORIN Import: This model has more than 50 000 polygons. Some computer might difficulties "
                     "opening this file.\n" + limit + "\n" + limit + " (10000 times in all)\n");
  std::ifstream in(dir.Path() / "report.json");
  const auto report = nlohmann::json::parse(in);
  const auto& messages = report["models"][0]["messages"];
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["count"], 1);
  EXPECT_EQ(messages[1]["count"], 10000);
}

// File names that are not UTF-8 stay apart in the report: their bytes are escaped, not all
// replaced by the same character.
TEST(ConsolePipeline, ReportKeepsNamesThatAreNotUtf8Apart) {
  test::TempDir dir;
  for (const char* name : {"m\xFF.json", "m\xFE.json"}) {
    fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", dir.Path() / name);
  }
  const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), "-q --report r.json $(printf 'm\\377.json m\\376.json')");
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream in(dir.Path() / "r.json");
  const auto report = nlohmann::json::parse(in);
  ASSERT_EQ(report["models"].size(), 2u);
  EXPECT_EQ(report["models"][0]["input"], "m\\xFF.json");
  EXPECT_EQ(report["models"][1]["input"], "m\\xFE.json");
}

// A folder too deep to search, and one that cannot be read, are named with why: the run fails
// rather than leave models out without a word.
TEST(ConsolePipeline, FoldersThatCannotBeSearchedAreNamed) {
  test::TempDir dir;
  fs::path deep = dir.Path() / "in";
  for (int level = 0; level < 258; ++level) deep /= "d";
  fs::create_directories(deep);
  fs::copy_file(fs::path(test::paths::kFixtures) / "face_with_hole.json", dir.Path() / "in" / "top.json");
  fs::create_directories(dir.Path() / "in" / "locked");
  fs::permissions(dir.Path() / "in" / "locked", fs::perms::none);
  const ProgramRun run = RunProgram(test::paths::kImportExe, dir.Path(), "-q in");
  fs::permissions(dir.Path() / "in" / "locked", fs::perms::owner_all);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("/d: more than 256 folders deep, not searched\n"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(dir.Path() / "in" / "top.talt")) << "what could be searched is converted";
  if (::geteuid() == 0) {
    std::printf("not checked: a folder that cannot be read, for this user reads every folder\n");
  } else {
    EXPECT_NE(run.err.find("talvorin-import: in/locked: cannot be read ("), std::string::npos) << run.err;
  }
}

// talt-info checks several files, naming each in its lines, and never exports over its input or to
// a name that is not a glTF binary's.
TEST(ConsolePipeline, TaltInfoChecksSeveralAndExportsOnlyToANewGlb) {
  test::TempDir dir;
  const fs::path golden = fs::path(test::paths::kFixtures) / "golden" / "face_with_hole.talt";
  fs::copy_file(golden, dir.Path() / "good.talt");
  fs::copy_file(golden, dir.Path() / "model.glb");
  std::ofstream(dir.Path() / "bad.talt") << "talmodel";
  const auto info = [&](const std::string& arguments) {
    return RunProgram(test::paths::kTaltInfoExe, dir.Path(), arguments);
  };
  const ProgramRun check = info("--check good.talt bad.talt");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.find("good.talt: sound\nbad.talt: byte "), 0u) << check.out;

  for (const auto& [arguments, says] :
       {std::pair<std::string, std::string>{"--gltf model.glb model.glb",
                                            "model.glb: the export would replace the model file"},
        {"--gltf good.talt good.talt", "good.talt: the export is a glTF binary, which is named .glb"},
        {"--gltf out.gltf good.talt", "out.gltf: the export is a glTF binary, which is named .glb"}}) {
    const ProgramRun refused = info(arguments);
    EXPECT_EQ(refused.status, 2) << arguments;
    EXPECT_EQ(refused.err.find("talt-info: " + says), 0u) << refused.err;
  }
  EXPECT_EQ(test::ReadBytes(dir.Path() / "model.glb"), test::ReadBytes(golden)) << "left untouched";
  EXPECT_EQ(test::ReadBytes(dir.Path() / "good.talt"), test::ReadBytes(golden)) << "left untouched";
  EXPECT_FALSE(fs::exists(dir.Path() / "out.gltf"));
  EXPECT_EQ(info("--gltf out.GLB good.talt").status, 0);
  EXPECT_TRUE(fs::exists(dir.Path() / "out.GLB"));
}

}  // namespace
}  // namespace talvorin
#endif
