// Reads a model file back into records, for tests and tools. Every count is checked against the
// bytes that are really there before anything is allocated.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "modelfile/model_records.h"

namespace talvorin {

enum class ReadError {
  None,           ///< the file was read whole
  CannotOpen,     ///< the file does not exist, is not a regular file or cannot be read
  BadMagic,       ///< the first 16 bytes are not "talmodel" and zeros
  BadVersion,     ///< the version field is not 2 followed by three zero bytes
  NegativeCount,  ///< a mesh, vertex or index count is below zero
  Truncated,      ///< the file ends inside a record
  TrailingBytes,  ///< bytes follow the last mesh record
};

[[nodiscard]] std::string_view Describe(ReadError error);

struct ReadResult {
  ReadError error = ReadError::None;
  std::size_t offset = 0;  // where the error was found
  BinaryModel model;       // complete only when error is None
};

[[nodiscard]] ReadResult ParseModelFile(std::span<const unsigned char> bytes);
[[nodiscard]] ReadResult ReadModelFile(const std::filesystem::path& file);

}  // namespace talvorin
