// Debian's Assimp test models (assimp-testmodels), every file of a format we read, converted by the
// whole job and compared with Assimp's own flattening of it: its faces with an area, its box in
// the program's units, and whether its model file passes talt-info --check. Each file's
// outcome is one line of a table in the tree; a change in any of them shows as a difference of
// that table, and the run's own table is left beside the test program to compare or copy over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "assimp_reference.h"
#include "base/text/text.h"
#include "sdk/substitute/loading/assimp/open_formats.h"
#include "test_paths.h"

namespace talvorin {
namespace {

const std::filesystem::path kCorpus = "/usr/share/assimp/models";

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string Describe(const test::Box& box) {
  if (box.Empty()) return "empty";
  return "(" + Number(box.lo[0]) + ", " + Number(box.lo[1]) + ", " + Number(box.lo[2]) + ")-(" + Number(box.hi[0]) +
         ", " + Number(box.hi[1]) + ", " + Number(box.hi[2]) + ")";
}

bool SameBox(const test::Box& a, const test::Box& b) {
  if (a.Empty() || b.Empty()) return a.Empty() == b.Empty();
  for (int k = 0; k < 3; ++k) {
    const double tolerance = 1e-4 * std::max(1.0, b.hi[k] - b.lo[k]);
    if (!(std::fabs(a.lo[k] - b.lo[k]) <= tolerance && std::fabs(a.hi[k] - b.hi[k]) <= tolerance)) return false;
  }
  return true;
}

// The file's line of the table: its path, "right", "refused" or "different", and what was seen.
std::string Outcome(const std::filesystem::path& file, const std::filesystem::path& root) {
  const std::string rootText = Utf8FromPath(root) + "/";
  const test::Converted ours = test::Convert(file);
  std::string line = file.lexically_relative(root).generic_string() + "\t";
  if (!ours.messages.empty() && test::Printable(ours.messages[0].caption) == "SketchUp Import") {
    return line + "refused\t" + test::Said(ours.messages[0], rootText);
  }
  std::vector<std::string> differences;
  const test::Flattened theirs = test::FlattenWithAssimp(file);
  const std::size_t faces = test::FacesWithArea(ours.model.model);
  const test::Box box = test::BoxOf(ours.model.model);
  if (!theirs.read) {
    differences.push_back("Assimp's flattening fails: " + theirs.error);
  } else {
    if (faces != theirs.trianglesWithArea)
      differences.push_back("Assimp's has " + std::to_string(theirs.trianglesWithArea));
    if (!SameBox(box, theirs.box)) differences.push_back("box " + Describe(box) + ", Assimp's " + Describe(theirs.box));
  }
  // Every model file written passes talt-info --check: among others, each texture it names is there.
  for (const std::string& problem : ours.problems) differences.push_back("talt-info --check: " + problem);
  line += differences.empty() ? "right\t" : "different\t";
  line += std::to_string(faces) + " faces";
  for (const std::string& difference : differences) line += "; " + difference;
  for (const Message& message : ours.messages) line += "; says: " + test::Said(message, rootText);
  return line;
}

std::vector<std::string> Lines(std::istream& in) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

TEST(AssimpTestModels, EveryFileAsTheTableSays) {
#ifdef _WIN32
  GTEST_SKIP() << "the table is the Linux program's; under Wine the Windows program is compared with it file by file";
#endif
  if (!std::filesystem::exists(kCorpus)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed: " << kCorpus;
  // Converted in a copy, where the model files and images can be written beside the inputs.
  test::TempDir dir;
  const std::filesystem::path root = test::CopyIn(dir, kCorpus);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && substitute::OpenFormatFor(LowerExtension(entry.path()))) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> actual;
  for (const auto& file : files) actual.push_back(Outcome(file, root));

  const std::filesystem::path tablePath = std::filesystem::path(test::paths::kFixtures) / "assimp_testmodels.tsv";
  std::ifstream table(tablePath);
  const std::vector<std::string> expected = Lines(table);
  const std::filesystem::path runTable = std::filesystem::absolute("assimp_testmodels.actual.tsv");
  std::ofstream(runTable) << "# file\toutcome\twhat was seen (faces with an area; what differs from Assimp's "
                             "flattening; what the program said)\n";
  {
    std::ofstream out(runTable, std::ios::app);
    for (const std::string& line : actual) out << line << "\n";
  }
  std::map<std::string, std::string> byFile;
  for (const std::string& line : expected) byFile[line.substr(0, line.find('\t'))] = line;
  for (const std::string& line : actual) {
    const std::string file = line.substr(0, line.find('\t'));
    const auto found = byFile.find(file);
    if (found == byFile.end()) {
      ADD_FAILURE() << "not in the table: " << line;
      continue;
    }
    EXPECT_EQ(line, found->second) << "the table says otherwise";
    byFile.erase(found);
  }
  for (const auto& [file, line] : byFile) ADD_FAILURE() << "in the table but not converted: " << line;
  if (HasFailure()) {
    ADD_FAILURE() << "this run's table is " << runTable << ": compare it with " << tablePath
                  << ", and copy it over where the change is meant";
  }
}

}  // namespace
}  // namespace talvorin
