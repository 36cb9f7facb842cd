/*
 * Puts one file in the place of another with a single rename call per platform and reports failure
 * as false.
 */
#include "modelfile/move_file_over.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace talvorin {

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  // Without the replace flag the move would fail whenever the target exists.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  std::error_code ec;
  std::filesystem::rename(from, to, ec);  // rename(2) replaces the target atomically
  return !ec;
#endif
}

}  // namespace talvorin
