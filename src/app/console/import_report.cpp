/*
 * Builds one JSON object per model, from a finished import or from the reason there was none, and
 * writes the collected objects as one file. Texts are made valid UTF-8 while the entries are
 * built, so the writer can dump them as they are.
 */
#include "app/console/import_report.h"

#include <ostream>

#include "base/files/new_file.h"
#include "base/text/text.h"
#include "modelfile/move_file_over.h"

namespace talvorin {

nlohmann::json ReportEntry(const std::string& input, const ImportSummary& summary, const std::vector<Message>& messages,
                           const std::vector<std::size_t>& counts, double seconds) {
  nlohmann::json entry;
  entry["input"] = EscapeInvalidUtf8(input);
  if (!summary.outputPath.empty()) entry["output"] = EscapeInvalidUtf8(Utf8FromUtf16(summary.outputPath));
  // Both are needed: a model that opened but whose file was not written counts as failed, whatever
  // summary.status says.
  const bool converted = summary.openResult == SU_ERROR_NONE && summary.written;
  entry["status"] = !converted ? "failed" : summary.status == 0 ? "converted" : "converted with messages";
  if (summary.openResult != SU_ERROR_NONE) entry["openCode"] = static_cast<int>(summary.openResult);
  entry["messages"] = nlohmann::json::array();
  for (std::size_t k = 0; k < messages.size(); ++k) {
    const Message& message = messages[k];
    nlohmann::json details = nlohmann::json::array();
    for (const std::string& detail : message.details) details.push_back(EscapeInvalidUtf8(detail));
    // messages and counts run in parallel; a message beyond the end of counts is taken to have
    // come once.
    entry["messages"].push_back({{"caption", EscapeInvalidUtf8(Utf8FromUtf16(message.caption))},
                                 {"text", EscapeInvalidUtf8(Utf8FromUtf16(message.text))},
                                 {"details", details},
                                 {"count", k < counts.size() ? counts[k] : 1}});
  }
  entry["meshes"] = summary.meshes;
  entry["triangles"] = summary.triangles;
  entry["textures"] = {{"written", summary.texturesWritten}, {"failed", summary.texturesFailed}};
  entry["seconds"] = seconds;
  return entry;
}

nlohmann::json SkippedEntry(const std::string& input, const std::string& why) {
  nlohmann::json entry;
  entry["input"] = EscapeInvalidUtf8(input);
  entry["status"] = "failed";
  // The outermost braces make an array of one message, the shape ReportEntry gives, so readers
  // handle both alike.
  entry["messages"] = {{{"caption", "talvorin-import"},
                        {"text", EscapeInvalidUtf8(why)},
                        {"details", nlohmann::json::array()},
                        {"count", 1}}};
  return entry;
}

bool WriteReport(const std::string& file, const nlohmann::json& entries) {
  const std::filesystem::path path = PathFromUtf8(file);
  std::filesystem::path partial = path;
  // Appends to the name itself: "run.json" is first written as "run.json.partial".
  partial += ".partial";
  NewFile out;
  if (!out.Create(partial)) return false;
  {
    // The stream only borrows out as its buffer, so this scope ends it before out is closed.
    std::ostream stream(&out);
    // Every text is UTF-8 by now (EscapeInvalidUtf8); the writer would replace what was not.
    stream << nlohmann::json{{"models", entries}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  // A report that could not be written leaves nothing behind: no half file under either name.
  std::error_code ec;
  // Close comes first, and its failure skips the move, so an incomplete file never replaces an
  // earlier report.
  if (!out.Close() || !MoveFileOver(partial, path)) {
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace talvorin
