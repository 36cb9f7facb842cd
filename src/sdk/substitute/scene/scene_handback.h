// A scene as bytes, for a reader that runs in a process of its own to hand the scene it read back
// to the converter. Both ends are the same program, so numbers keep the machine's own layout; the
// receiving end still trusts nothing: the bytes may come from a reader that a hostile file took
// over. Every count is checked against the bytes left before anything is allocated for it, nesting
// is walked without recursion, and every reference must name an object already read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/substitute/scene/scene.h"

namespace substitute {

// Writes `bytes` bytes somewhere; false when they could not be written.
using HandbackSink = std::function<bool(const void* data, std::size_t bytes)>;
// Reads up to `bytes` bytes into `data`: how many it read, 0 at the end of the input or on a failure.
using HandbackSource = std::function<std::size_t(void* data, std::size_t bytes)>;

// The size that WriteSceneHandback gives `scene`, header included.
[[nodiscard]] std::uint64_t SceneHandbackBytes(const Scene& scene);

// Writes the whole of `scene`: a header with the format's version and the length, then the scene.
// False when the sink failed.
[[nodiscard]] bool WriteSceneHandback(const Scene& scene, const HandbackSink& sink);

// What reading a hand-back gives: a scene, or why the bytes are not one.
struct SceneHandbackRead {
  std::unique_ptr<Scene> scene;
  std::string why;  // set when scene is null
};

// Reads a scene written by WriteSceneHandback. Throws std::bad_alloc where the memory budget
// refuses the scene, as any loader does.
[[nodiscard]] SceneHandbackRead ReadSceneHandback(const HandbackSource& source);

}  // namespace substitute
