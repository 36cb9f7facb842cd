// The console's account of a run: per model, what was converted and what was said, as a JSON
// report entry; the entries together written as one report file.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/job/import_job.h"
#include "app/job/platform.h"

namespace talvorin {

// The entry of one model: "input", "output", "status" ("converted", "converted with messages" or
// "failed"), "openCode" where the open failed, "messages" (each "caption", "text", "details" and
// "count", how many times it came), "meshes", "triangles", "textures" ("written", "failed") and
// "seconds". `counts` holds each message's count.
[[nodiscard]] nlohmann::json ReportEntry(const std::string& input, const ImportSummary& summary,
                                         const std::vector<Message>& messages, const std::vector<std::size_t>& counts,
                                         double seconds);

// The entry of a model that was not converted, and why.
[[nodiscard]] nlohmann::json SkippedEntry(const std::string& input, const std::string& why);

// Writes {"models": entries} to `file` as a new file moved into place; false when it could not be.
[[nodiscard]] bool WriteReport(const std::string& file, const nlohmann::json& entries);

}  // namespace talvorin
