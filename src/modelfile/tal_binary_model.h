// The model file writer.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "modelfile/byte_writer.h"
#include "modelfile/model_records.h"

namespace talvorin {

enum class SaveError {
  None,           ///< the whole file was written and is in place
  Inconsistent,   ///< a count field disagrees with its list; nothing was written
  CannotCreate,   ///< the temporary file beside the target could not be created
  NameTooLong,    ///< the temporary file's name is longer than the file system allows
  CannotWrite,    ///< writing or flushing failed part-way, a full disk say; the target is untouched
  CannotReplace,  ///< the finished file could not be moved over the target, which is untouched
};

class TalBinaryModel {
 public:
  // Writes the whole file beside `filePath` first and moves it into place only when every byte
  // is out, so a failed save never leaves a half-written model file or harms an older one.
  [[nodiscard]] static SaveError Save(const std::filesystem::path& filePath, const BinaryModel* binaryModel);

  // Appends one mesh record.
  static void WriteMeshData(ByteWriter& ofs, const MeshData* mesh);
};

// Why a save failed, in words for the user; looks at the file system again to tell a missing
// folder or a folder in the way from other causes.
[[nodiscard]] std::string DescribeSaveFailure(SaveError error, const std::filesystem::path& filePath);

// Where a file is written before it is complete: the target's name with ".partial" appended.
std::filesystem::path PartialPathFor(const std::filesystem::path& filePath);

// Writes a file as the model file is written: `write` puts the bytes into a new file at
// PartialPathFor(filePath), never one that a link there points to, which is moved over `filePath`
// only when every byte is out (a failed write shows when the file is closed). Inconsistent is
// never returned.
[[nodiscard]] SaveError WriteFileReplacing(const std::filesystem::path& filePath,
                                           const std::function<void(std::ostream&)>& write);

}  // namespace talvorin
