// SketchUp files that people published (../shared/skp-wild), converted by the whole job and
// compared with the facts an independent reader measured: the visible faces' area, their box, and
// a JPEG for each textured material used. Each file's outcome is one line of a table in the tree,
// so a change in any of them shows as a difference of that table; the run's own table is left
// beside the test program to compare or copy over. The files are not in the tree: the test skips,
// saying so, where they have not been restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/text/text.h"
#include "sdk/substitute/loading/assimp/assimp_reference.h"
#include "test_paths.h"

namespace talvorin {
namespace {

// Where restore.sh puts the files: $TALVORIN_SKP_WILD, else the user's cache folder.
std::filesystem::path WildFolder() {
  if (const char* set = std::getenv("TALVORIN_SKP_WILD"); set != nullptr && *set != '\0') return set;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
    return std::filesystem::path(cache) / "talvorin-import" / "skp-wild";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "") / ".cache" / "talvorin-import" / "skp-wild";
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// A table with a header line, as rows by their first field's value.
std::map<std::string, std::map<std::string, std::string>> ReadTable(const std::filesystem::path& file,
                                                                    const std::string& key) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = Fields(line);
  std::map<std::string, std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> values = Fields(line);
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) row[names[i]] = values[i];
    rows[row[key]] = std::move(row);
  }
  return rows;
}

double NumberIn(const std::string& text) { return text.empty() ? NAN : std::strtod(text.c_str(), nullptr); }

// "x,y,z" as three numbers.
bool Point(const std::string& text, double out[3]) {
  return std::sscanf(text.c_str(), "%lf,%lf,%lf", &out[0], &out[1], &out[2]) == 3;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The textured materials the facts' file (facts/STEM.json) shows on visible faces, and on any
// face: a material used only inside hidden instances is written by no converter.
struct TexturedUse {
  std::size_t visible = 0;
  std::size_t any = 0;
};

TexturedUse TexturedMaterials(const std::filesystem::path& factsFile) {
  TexturedUse use;
  std::ifstream in(factsFile);
  const nlohmann::json facts = nlohmann::json::parse(in, nullptr, false);
  if (!facts.is_object() || !facts.contains("materials")) return use;
  for (const nlohmann::json& material : facts["materials"]) {
    if (!material.value("used", false) || !material.contains("texture") || material["texture"].is_null()) continue;
    ++use.any;
    const double seen = material["visible_front"].value("area", 0.0) + material["visible_back"].value("area", 0.0);
    if (seen > 0) ++use.visible;
  }
  return use;
}

constexpr double kScale = 0.254;  // model-file units to the inch
// How far the area and the box may be from the facts: the reference reader's own triangulation
// and rounding differ from ours by less than this on the files it reads whole.
constexpr double kAreaTolerance = 0.01;
constexpr double kBoxTolerance = 0.005;

// The file's line of the table: its stem, "right", "different" or "refused", and what was seen.
std::string Outcome(const std::string& stem, const std::filesystem::path& file,
                    const std::map<std::string, std::string>& facts, const TexturedUse& textured,
                    const test::TempDir& dir) {
  const std::string rootText = Utf8FromPath(dir.Path()) + "/";
  const test::Converted ours = test::Convert(test::CopyIn(dir, file));
  std::string line = stem + "\t";
  if (!ours.messages.empty() && test::Printable(ours.messages[0].caption) == "SketchUp Import") {
    return line + "refused\t" + test::Said(ours.messages[0], rootText);
  }
  const double area = test::Area(ours.model.model) / (2 * kScale * kScale);
  const test::Box box = test::BoxOf(ours.model.model);
  std::size_t textures = 0;
  if (std::filesystem::exists(ours.images)) {
    for ([[maybe_unused]] const auto& image : std::filesystem::directory_iterator(ours.images)) ++textures;
  }
  std::vector<std::string> differences;
  if (facts.at("reference_reads") == "yes") {
    const double visible = NumberIn(facts.at("visible_area_in2"));
    const double loops = NumberIn(facts.at("loop_area_in2"));
    const double all = NumberIn(facts.at("all_area_in2"));
    // We draw what sits on hidden layers (tags): there the area may reach every placed face's.
    const bool hiddenLayers = NumberIn(facts.at("instances_on_hidden_layers")) > 0;
    const double lo = std::min(visible, std::isnan(loops) ? visible : loops) * (1 - kAreaTolerance);
    const double hi = std::max(hiddenLayers ? all : visible, std::isnan(loops) ? visible : loops) * (1 + kAreaTolerance);
    if (!(area >= lo - 1e-6 && area <= hi + 1e-6)) {
      differences.push_back("area " + Number(area) + ", the facts' " + Number(visible) + " (loops " + Number(loops) + ")");
    }
    double factLo[3], factHi[3];
    if (!hiddenLayers && visible > 0 && !box.Empty() && Point(facts.at("bbox_min_in"), factLo) &&
        Point(facts.at("bbox_max_in"), factHi)) {
      const double size = std::max({factHi[0] - factLo[0], factHi[1] - factLo[1], factHi[2] - factLo[2], 1.0});
      for (int k = 0; k < 3; ++k) {
        if (std::fabs(box.lo[k] / kScale - factLo[k]) > kBoxTolerance * size ||
            std::fabs(box.hi[k] / kScale - factHi[k]) > kBoxTolerance * size) {
          differences.push_back("box differs on axis " + std::to_string(k));
          break;
        }
      }
    }
    // Where layers hide instances, their textures may be drawn too.
    const std::size_t most = hiddenLayers ? textured.any : textured.visible;
    if (visible > 0 && (textures < textured.visible || textures > most)) {
      differences.push_back(std::to_string(textures) + " textures, the facts' " + std::to_string(textured.visible));
    }
  } else if (ours.model.model.meshes.empty()) {
    differences.push_back("the reference cannot read it, and ours has no faces");
  }
  for (const std::string& problem : ours.problems) differences.push_back("talt-info --check: " + problem);
  line += differences.empty() ? "right\t" : "different\t";
  line += "area " + Number(area) + ", " + std::to_string(textures) + " textures";
  for (const std::string& difference : differences) line += "; " + difference;
  for (const Message& message : ours.messages) line += "; says: " + test::Said(message, rootText);
  return line;
}

TEST(SkpWildFiles, EveryFileAsTheTableSays) {
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the table is the Linux release program's: 300 MB of models are converted once there";
#endif
  const std::filesystem::path shared = std::filesystem::path(test::paths::kSharedModels).parent_path() / "skp-wild";
  const std::filesystem::path folder = WildFolder();
  if (!std::filesystem::exists(shared / "SOURCES.tsv")) GTEST_SKIP() << "the list of wild files is not here: " << shared;
  const auto sources = ReadTable(shared / "SOURCES.tsv", "stem");
  const auto facts = ReadTable(shared / "facts.tsv", "stem");
  std::vector<std::string> actual;
  std::size_t absent = 0;
  for (const auto& [stem, source] : sources) {
    const std::filesystem::path file = folder / PathFromUtf8(source.at("stored"));
    if (!std::filesystem::is_regular_file(file)) {
      ++absent;
      continue;
    }
    const auto fact = facts.find(stem);
    ASSERT_NE(fact, facts.end()) << "no facts for " << stem;
    test::TempDir dir;
    actual.push_back(Outcome(stem, file, fact->second, TexturedMaterials(shared / "facts" / PathFromUtf8(stem + ".json")), dir));
  }
  if (actual.empty()) {
    GTEST_SKIP() << "the wild SketchUp files are not restored in " << folder << " (see " << shared / "README.md" << ")";
  }

  // The table: stem, outcome, what was seen, and a hand-written note where the facts are judged
  // wrong for a file (what its thumbnail shows); the note is kept, not compared.
  const std::filesystem::path tablePath = std::filesystem::path(test::paths::kFixtures) / "skp_wild.tsv";
  std::map<std::string, std::vector<std::string>> byStem;
  {
    std::ifstream table(tablePath);
    for (std::string line; std::getline(table, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields = Fields(line);
      if (fields.size() >= 3) byStem[fields[0]] = std::move(fields);
    }
  }
  const std::filesystem::path runTable = std::filesystem::absolute("skp_wild.actual.tsv");
  std::ofstream out(runTable);
  out << "# stem\toutcome\twhat was seen (area in square inches, one side; what differs from the facts; what the "
         "program said)\tnote: where the facts are judged wrong, what the file's thumbnail shows\n";
  std::map<std::string, std::size_t> counts;
  for (const std::string& line : actual) {
    std::vector<std::string> fields = Fields(line);
    const auto found = byStem.find(fields[0]);
    std::string note = found != byStem.end() && found->second.size() > 3 ? found->second[3] : std::string();
    out << line << (note.empty() ? "" : "\t" + note) << "\n";
    // A note that says "ours right" counts the file right: the thumbnail shows what we convert
    // (or, for a file that is not a SketchUp model, the refusal is right).
    const bool judged = fields[1] != "right" && note.starts_with("ours right");
    ++counts[judged ? "right by eye" : fields[1]];
    if (found == byStem.end()) {
      ADD_FAILURE() << "not in the table: " << line;
      continue;
    }
    EXPECT_EQ(fields[1] + "\t" + fields[2], found->second[1] + "\t" + found->second[2])
        << "the table says otherwise for " << fields[0];
  }
  std::string summary;
  for (const auto& [outcome, count] : counts) summary += " " + std::to_string(count) + " " + outcome + ";";
  std::cout << "wild SketchUp files:" << summary << " " << absent << " not restored\n";
  if (HasFailure()) {
    ADD_FAILURE() << "this run's table is " << runTable << ": compare it with " << tablePath
                  << ", and copy it over where the change is meant";
  }
}

}  // namespace
}  // namespace talvorin
