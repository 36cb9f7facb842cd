// Picks the loader for a model file by its extension.
#pragma once

#include <filesystem>
#include <string>

#include "sdk/substitute/loading/load_result.h"

namespace substitute {

// Where the open formats' reader runs: in a process of its own (reader_process.h), or in this one
// for the fuzz targets, which must see the reader's coverage and crashes.
enum class ReaderIsolation { OwnProcess, ThisProcess };

[[nodiscard]] LoadResult LoadModel(const std::filesystem::path& file,
                                   ReaderIsolation isolation = ReaderIsolation::OwnProcess);

// Keeps why the last SUModelCreateFromFile failed (empty after a success), for OpenFailureReason.
void RememberLoadFailure(const std::string& why);

}  // namespace substitute
