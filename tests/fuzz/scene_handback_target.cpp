#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sdk/substitute/scene/scene_handback.h"

namespace talvorin::fuzz {
namespace {

std::string Write(const substitute::Scene& scene) {
  std::string bytes;
  if (!substitute::WriteSceneHandback(scene, [&](const void* data, std::size_t n) {
        bytes.append(static_cast<const char*>(data), n);
        return true;
      })) {
    std::abort();
  }
  return bytes;
}

substitute::SceneHandbackRead Read(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  return substitute::ReadSceneHandback([&](void* out, std::size_t n) {
    n = std::min(n, size - at);
    if (n != 0) std::memcpy(out, data + at, n);
    at += n;
    return n;
  });
}

}  // namespace

int SceneHandback(const std::uint8_t* data, std::size_t size) {
  substitute::SceneHandbackRead read = Read(data, size);
  if (read.scene == nullptr) {
    if (read.why.empty() && read.code == SU_ERROR_NONE) std::abort();  // a damaged hand-back says why
    return 0;
  }
  // What was read is a scene that writes and reads back as itself.
  const std::string again = Write(*read.scene);
  const substitute::SceneHandbackRead reread =
      Read(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
  if (reread.scene == nullptr || Write(*reread.scene) != again) std::abort();
  // And the walk takes whatever the reader let through.
  WriteScratch("fuzz.glb", "");
  ConvertAndCheck(SUModelRef{read.scene.get()}, "fuzz.glb");
  return 0;
}

}  // namespace talvorin::fuzz
