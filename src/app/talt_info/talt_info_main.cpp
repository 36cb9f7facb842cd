// talt-info: what a model file holds, whether it is sound, and a glTF binary of it to look at.
//   talt-info MODEL.talt                  one line per mesh
//   talt-info --check MODEL.talt...       every problem of each, or "sound"; exit 1 when there is one
//   talt-info --gltf OUT.glb MODEL.talt   the model as glTF 2.0 in metres, textures embedded
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/read_file.h"
#include "base/text/text.h"
#include "modelfile/gltf_export.h"
#include "modelfile/model_check.h"
#include "modelfile/model_reader.h"

namespace {

// Turns the command line into a mode and a list of operands, then runs that mode on the files.
// Listing and export load the model through ReadModelFile, which yields one error and its offset,
// while checking hands the raw bytes to CheckModelFile so that it can report several problems for
// one file. Findings go to stdout and failures of listing and export to stderr. The exit status is
// 0 for success, 1 for a file that fails and 2 for a command line or export name that cannot be
// used.
constexpr char kUsage[] =
    "usage: talt-info [--] MODEL.talt\n"
    "       talt-info --check [--] MODEL.talt...\n"
    "       talt-info --gltf OUT.glb [--] MODEL.talt\n"
    "  (no option)     list the meshes: vertices, triangles, colour, texture, bounding box\n"
    "  --check         check each whole file; print each problem with its byte offset, exit 1 if any\n"
    "  --gltf OUT.glb  write the model as a glTF 2.0 binary in metres, textures from images/ embedded\n"
    "  --help          this text\n"
    "  --version       the version\n";

// Hands `status` back so that a caller can print and return in one statement: --help uses stdout
// with 0, mistakes use stderr with 2.
int Usage(std::FILE* out, int status) {
  std::fputs(kUsage, out);
  return status;
}

// A path as it may be printed: control characters, which a file name can hold, as escapes.
std::string Printable(const std::filesystem::path& path) {
  return talvorin::EscapeControls(talvorin::Utf8FromPath(path));
}

// The images folder beside a model file, where its textures are.
std::filesystem::path ImagesBeside(const std::filesystem::path& model) { return model.parent_path() / "images"; }

// Prints nothing on stdout unless the whole model was read, so a failed read leaves no partial
// list there.
int List(const std::filesystem::path& file) {
  const talvorin::ReadResult read = talvorin::ReadModelFile(file);
  if (read.error != talvorin::ReadError::None) {
    std::fprintf(stderr, "%s: %s (at byte %zu)\n", Printable(file).c_str(),
                 std::string(talvorin::Describe(read.error)).c_str(), read.offset);
    return 1;
  }
  std::printf("%d meshes\n", read.model.meshCount);
  for (const auto& mesh : read.model.meshes) {
    // The bounds start inside out, so the first vertex replaces both. With x values 2 and then -1,
    // lo goes from infinity to 2 to -1, while hi goes from -infinity to 2 and stays there.
    float lo[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
    float hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (const auto& v : mesh->vertices) {
      const float p[3] = {v.position.x, v.position.y, v.position.z};
      for (int k = 0; k < 3; ++k) {
        // The running bound must stay the first argument: a NaN coordinate compares false, and
        // std::min and std::max then return the first, leaving the bound as it was.
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
    // Three indices make a triangle, so 36 indices are listed as 12 triangles.
    std::printf("  %6d vertices %6d triangles  colour (%g, %g, %g)  texture \"%s\"", mesh->vertexCount,
                mesh->indexCount / 3, mesh->color.x, mesh->color.y, mesh->color.z,
                talvorin::EscapeControls(talvorin::Utf8FromUtf16(talvorin::TextOf(mesh->textureName))).c_str());
    // Without vertices the bounds are still infinite, so the box is left out.
    if (mesh->vertexCount > 0) {
      std::printf("  box (%g, %g, %g)-(%g, %g, %g)", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    }
    std::printf("\n");
  }
  return 0;
}

// `named`: each problem line starts with the file's name, as when several files are checked.
int Check(const std::filesystem::path& file, bool named) {
  const std::string name = Printable(file);
  const auto bytes = talvorin::ReadRegularFile(file);
  // This line carries the file's name even when `named` is false.
  if (!bytes) {
    std::printf("%s: %s\n", name.c_str(), std::string(talvorin::Describe(talvorin::ReadError::CannotOpen)).c_str());
    return 1;
  }
  const talvorin::ModelCheck check = talvorin::CheckModelFile(talvorin::BytesOf(*bytes), ImagesBeside(file));
  for (const talvorin::ModelProblem& p : check.problems) {
    std::printf("%s%sbyte %zu: %s: %s\n", named ? name.c_str() : "", named ? ": " : "", p.offset,
                talvorin::EscapeControls(p.field).c_str(), talvorin::EscapeControls(p.what).c_str());
  }
  // problemCount can exceed the number of problems kept in the list: 120 counted with 100 kept
  // prints "and 20 more problems". The comparison also keeps the unsigned subtraction from
  // wrapping.
  if (check.problemCount > check.problems.size()) {
    std::printf("%s%sand %zu more problems\n", named ? name.c_str() : "", named ? ": " : "",
                check.problemCount - check.problems.size());
  }
  if (check.problemCount == 0) std::printf("%s: sound\n", name.c_str());
  return check.problemCount == 0 ? 0 : 1;
}

// Why `glb` is not a name to export `file` to, or empty.
std::string NotAnExportName(const std::filesystem::path& glb, const std::filesystem::path& file) {
  if (talvorin::LowerExtension(glb) != ".glb") {
    return Printable(glb) + ": the export is a glTF binary, which is named .glb (a .gltf would need its buffer beside it)";
  }
  // With an error code, equivalent returns false instead of throwing when the export does not
  // exist yet, which is the usual case; the error itself is ignored.
  std::error_code ec;
  // The normalised comparison matches spellings such as ./a.glb and a.glb without touching the
  // disk; equivalent also finds one file behind two different names, such as a link.
  if (glb.lexically_normal() == file.lexically_normal() || std::filesystem::equivalent(glb, file, ec)) {
    return Printable(glb) + ": the export would replace the model file";
  }
  return {};
}

int Gltf(const std::filesystem::path& glb, const std::filesystem::path& file) {
  // Tested before anything is read or written, so a refused name costs nothing and leaves the
  // model file alone.
  if (const std::string why = NotAnExportName(glb, file); !why.empty()) {
    std::fprintf(stderr, "talt-info: %s\n", why.c_str());
    return 2;
  }
  const talvorin::ReadResult read = talvorin::ReadModelFile(file);
  if (read.error != talvorin::ReadError::None) {
    std::fprintf(stderr, "%s: %s (at byte %zu); --check tells more\n", Printable(file).c_str(),
                 std::string(talvorin::Describe(read.error)).c_str(), read.offset);
    return 1;
  }
  const talvorin::GltfExport exported = talvorin::ExportGlb(read.model, ImagesBeside(file), glb);
  // Warnings are printed whether or not the export was written, and do not change the exit status.
  for (const std::string& warning : exported.warnings) {
    std::fprintf(stderr, "warning: %s\n", talvorin::EscapeControls(warning).c_str());
  }
  if (!exported.written) {
    std::fprintf(stderr, "%s\n", talvorin::EscapeControls(exported.error).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Listing is the default; when both --check and --gltf are given, the later one decides the
  // mode.
  enum class Mode { List, Check, Gltf } mode = Mode::List;
  std::vector<std::string> operands;
  std::string glb;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      // Only the first -- is consumed; after it, each argument is an operand, even a second -- or
      // --help.
      options = false;
    } else if (options && arg == "--help") {
      return Usage(stdout, 0);
    } else if (options && arg == "--version") {
      std::printf("talt-info %s\n", TALVORIN_VERSION);
      return 0;
    } else if (options && arg == "--check") {
      mode = Mode::Check;
    } else if (options && arg == "--gltf") {
      // The count is tested first, so argv[i + 1] is a real string when its first character is
      // read. The value is taken as it stands, even if it begins with a dash.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "talt-info: --gltf needs a value\n");
        return Usage(stderr, 2);
      }
      mode = Mode::Gltf;
      // Steps past the value, so that the loop does not take it for an operand.
      glb = argv[++i];
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "talt-info: unknown option %s\n", talvorin::EscapeControls(std::string(arg)).c_str());
      return Usage(stderr, 2);
    } else {
      // A lone - also lands here, since the option test above needs more than one character.
      operands.emplace_back(arg);
    }
  }
  // Several files make sense only for --check. Past this line there is at least one operand, which
  // operands[0] relies on.
  if (operands.empty() || (operands.size() > 1 && mode != Mode::Check)) return Usage(stderr, 2);
  const std::filesystem::path file = talvorin::PathFromUtf8(operands[0]);
  switch (mode) {
    case Mode::Check: {
      int status = 0;
      for (const std::string& operand : operands) {
        // The maximum keeps a failure while the remaining files are still checked: results 0, 1, 0
        // give exit status 1.
        status = std::max(status, Check(talvorin::PathFromUtf8(operand), operands.size() > 1));
      }
      return status;
    }
    case Mode::Gltf:
      return Gltf(talvorin::PathFromUtf8(glb), file);
    case Mode::List:
      break;
  }
  return List(file);
}
