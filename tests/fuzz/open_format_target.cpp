#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sdk/substitute/loading/assimp/assimp_failure.h"
#include "sdk/substitute/loading/model_loaders.h"

namespace talvorin::fuzz {
namespace {

// The format an input is taken for, by its first bytes, so that real files seed every reader.
std::string_view NameFor(std::string_view bytes) {
  if (bytes.substr(0, 4) == "glTF") return "fuzz.glb";
  if (bytes.substr(0, 18) == "Kaydara FBX Binary" || bytes.substr(0, 5) == "; FBX") return "fuzz.fbx";
  if (bytes.substr(0, 2) == "MM") return "fuzz.3ds";
  if (bytes.substr(0, 3) == "ply") return "fuzz.ply";
  // Binary STL has no signature: an 80-byte header of anything, then counts and floats.
  if (bytes.substr(0, 5) == "solid" || bytes.substr(0, 84).find('\0') != std::string_view::npos) return "fuzz.stl";
  const auto start = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start != std::string_view::npos && bytes[start] == '<') return "fuzz.dae";
  if (start != std::string_view::npos && bytes[start] == '{') return "fuzz.gltf";
  if (bytes.substr(0, 3) == "OFF") return "fuzz.off";
  return "fuzz.obj";
}

}  // namespace

int OpenFormat(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view name = NameFor(bytes);
  // The scan that names an image without a file runs only after the reader's rare refusal: it is
  // run on every COLLADA input here.
  if (name == "fuzz.dae") (void)substitute::ExplainAssimpFailure(substitute::OpenFormat::Collada, bytes, "Invalid texture");
  auto loaded = substitute::LoadModel(WriteScratch(name, bytes), substitute::ReaderIsolation::ThisProcess);
  if (loaded.scene == nullptr) {
    if (loaded.why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  ConvertAndCheck(SUModelRef{loaded.scene.get()}, name);
  return 0;
}

}  // namespace talvorin::fuzz
