// The open formats' readers (Assimp's) run in a process of their own: a file that makes one crash,
// abort, loop or run out of memory costs that process, and the converter reports the file and
// goes on with the next model. The child reads the file into a scene and hands it back as bytes
// (scene_handback.h), which the converter reads without trusting them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "sdk/substitute/loading/load_result.h"
#include "sdk/substitute/scene/scene_sink.h"

namespace substitute {

struct ReaderProcessLimits {
  unsigned cpuSeconds = 0;     // processor time before the child is stopped
  unsigned wallSeconds = 0;    // time on the clock before it is stopped
  std::size_t memoryBytes = 0; // address space beyond what the converter has mapped; 0: none
};

// What runs in the child: a reader that puts the objects it reads into the sink (or returns a
// whole scene), and says whether it read the file.
using ChildRead = std::function<LoadResult(SceneSink& sink)>;

// Runs `read` in a child process and hands back what it read: its scene, or its refusal as it
// gave it. The scene comes across while it is read, so the converter builds its copy meanwhile. Where the child fails (a signal, a limit, a damaged hand-back), the result is code 12
// with a reason that names `readerName` ("COLLADA": "the COLLADA reader stopped on this file
// (signal 11): it may be damaged or hostile"). The scene is read back in the calling thread's
// memory budget: std::bad_alloc leaves here as from any loader, with the child ended.
// Where processes cannot be forked (Windows), `read` runs in this process.
[[nodiscard]] LoadResult ReadInOwnProcess(const std::string& readerName, const ReaderProcessLimits& limits,
                                          const ChildRead& read);

}  // namespace substitute
