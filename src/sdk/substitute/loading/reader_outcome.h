// What the converter makes of a reader's process, however it ran (fork or a program of its own):
// the child's exit status turned into words, and the hand-back into a load result.
#pragma once

#include <string>
#include <utility>

#include "sdk/substitute/loading/load_result.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/scene/scene_handback.h"

namespace substitute {

// The child's exit status when the converter stopped listening.
inline constexpr int kHandbackNotSent = 70;

// "the glTF reader stopped on this file (signal 11): it may be damaged or hostile".
inline LoadResult ReaderFailed(const std::string& reader, const std::string& what) {
  return LoadFailure(kReaderFailed, "the " + reader + " reader " + what + ": it may be damaged or hostile");
}

inline LoadResult TookTooLong(const std::string& reader, unsigned seconds) {
  return ReaderFailed(reader, "took more than " + std::to_string(seconds) + " seconds on this file");
}

inline LoadResult UsedUpItsTime(const std::string& reader, unsigned seconds) {
  return ReaderFailed(reader, "used up its " + std::to_string(seconds) + " seconds of processor time on this file");
}

inline LoadResult EndedWithout(const std::string& reader, const std::string& status) {
  return ReaderFailed(reader, "ended on this file without handing the model back (exit status " + status + ")");
}

// The scene, the reader's own refusal, or a damaged hand-back.
inline LoadResult FromHandback(const std::string& reader, SceneHandbackRead&& handback) {
  if (handback.scene == nullptr && handback.code == kOpened) {
    return ReaderFailed(reader, "handed back a damaged model (" + handback.why + ")");
  }
  if (handback.scene == nullptr) return LoadFailure(handback.code, std::move(handback.why));
  LoadResult result;
  result.scene = std::move(handback.scene);
  return result;
}

// The child's side: what the read gave, sent down the hand-back (its scene, or its refusal); a
// read that put its objects into the writer returns no scene. False when it could not be sent.
inline bool SendResult(HandbackWriter& writer, const LoadResult& result) {
  if (result.code != kOpened) return writer.Refuse(result.code, result.why);
  if (result.scene != nullptr) ReplayScene(*result.scene, writer);
  return writer.Finish();
}

inline bool Damaged(const SceneHandbackRead& handback) { return handback.scene == nullptr && handback.code == kOpened; }

}  // namespace substitute
