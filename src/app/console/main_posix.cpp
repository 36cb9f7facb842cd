// The console front end: converts the models named by its arguments, and the model files inside
// the folders named, one after another or several at once in processes of their own. Messages
// become lines "Caption: text" on stderr (after "MODEL: " when there are several models), each
// converted model a line on stdout; the exit status says whether anything went wrong. On a
// terminal, a model converted in this process shows a spinner with the number of faces read.
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/console/console_options.h"
#include "app/console/console_spinner.h"
#include "app/job/import_job.h"
#include "app/job/message_repeats.h"
#include "app/console/import_report.h"
#include "app/job/model_list.h"
#include "app/console/worker_pool.h"
#include "base/files/new_file.h"
#include "base/limits.h"
#include "base/text/text.h"
#include "base/threads/usable_cores.h"

namespace {

using talvorin::EscapeControls;

class ConsolePlatform final : public talvorin::Platform {
 public:
  ConsolePlatform(const std::string& program, const std::string& model, std::string prefix,
                  std::function<void(const std::string&)> print)
      : arguments_{talvorin::Utf16FromUtf8(program), talvorin::Utf16FromUtf8(model)},
        prefix_(std::move(prefix)),
        print_(std::move(print)) {}

  std::vector<std::u16string> Arguments() override { return arguments_; }

  // "Caption: text", then each detail indented on a line of its own. Texts can hold names from
  // the model, whose control characters are escaped. A message that came before is only counted.
  void ShowMessage(const talvorin::Message& message) override {
    if (repeats.FirstTime(message)) print_(Lines(message));
  }

  void RequestExit() override {}  // the program ends when the jobs have returned

  // After the conversion: how many times each repeated message came, once each.
  void SayRepeats() {
    for (std::size_t k = 0; k < repeats.Messages().size(); ++k) {
      if (repeats.Counts()[k] < 2) continue;
      const talvorin::Message& message = repeats.Messages()[k];
      print_(prefix_ + EscapeControls(talvorin::Utf8FromUtf16(message.caption)) + ": " +
             EscapeControls(talvorin::Utf8FromUtf16(talvorin::MessageRepeats::Repeated(message, repeats.Counts()[k]))) +
             "\n");
    }
  }

  talvorin::MessageRepeats repeats;

 private:
  std::string Lines(const talvorin::Message& message) const {
    std::string lines = prefix_ + EscapeControls(talvorin::Utf8FromUtf16(message.caption)) + ": " +
                        EscapeControls(talvorin::Utf8FromUtf16(message.text)) + "\n";
    for (const std::string& detail : message.details) lines += "  " + EscapeControls(detail) + "\n";
    return lines;
  }

  std::vector<std::u16string> arguments_;
  std::string prefix_;
  std::function<void(const std::string&)> print_;
};

// What converting one model gave: its exit status, its lines for stdout and stderr, its report entry.
struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
  nlohmann::json entry;
  std::vector<std::u16string> textureFiles;  // the texture files it wrote, by name
};

std::string Count(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The files taken for texture names that no file has, after the textures' count: the user sees
// which image stands in for which name.
std::string StandInsSaid(const std::vector<std::string>& standIns) {
  if (standIns.empty()) return {};
  std::string said = " (";
  for (std::size_t i = 0; i < standIns.size(); ++i) said += (i > 0 ? "; " : "") + EscapeControls(standIns[i]);
  return said + ")";
}

// Converts one model. With a `spinner` its problems are printed as they come; without, they are
// collected in the outcome.
Outcome ConvertOne(const std::string& program, const talvorin::ModelJob& job, bool named, bool quiet,
                   talvorin::ConsoleSpinner* spinner, const std::set<std::u16string>& takenTextureNames) {
  Outcome o;
  const std::string prefix = named ? EscapeControls(job.input) + ": " : "";
  if (!job.skipped.empty()) {
    o.status = 1;
    o.err = "talvorin-import: " + EscapeControls(job.input + ": " + job.skipped) + "\n";
    o.entry = talvorin::SkippedEntry(job.input, job.skipped);
    return o;
  }
  std::error_code ec;
  // Where the folder cannot be made, writing the model file says so.
  if (!job.outputFolder.empty()) std::filesystem::create_directories(talvorin::PathFromUtf8(job.outputFolder), ec);
  ConsolePlatform platform(program, job.input, prefix, [&](const std::string& lines) {
    if (spinner != nullptr) {
      spinner->PrintLine(lines);
    } else {
      o.err += lines;
    }
  });
  std::function<void(const talvorin::FaceVisit&)> faceRead;
  if (spinner != nullptr) faceRead = [spinner](const talvorin::FaceVisit&) { spinner->FaceRead(); };
  const auto start = std::chrono::steady_clock::now();
  const talvorin::ImportSummary summary =
      talvorin::Import(platform, std::move(faceRead), talvorin::Utf16FromUtf8(job.outputFolder), takenTextureNames,
                       talvorin::AfterFailedOpen::WriteNothing);
  o.textureFiles = summary.textureFiles;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = summary.status;
  platform.SayRepeats();
  o.entry = talvorin::ReportEntry(job.input, summary, platform.repeats.Messages(), platform.repeats.Counts(), seconds);
  if (!quiet && summary.openResult == SU_ERROR_NONE && summary.written) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    o.out = "wrote " + EscapeControls(talvorin::Utf8FromUtf16(summary.outputPath)) + ": " +
            Count(summary.meshes, "mesh", "meshes") + ", " + Count(summary.triangles, "triangle", "triangles") + ", " +
            Count(static_cast<long long>(summary.texturesWritten), "texture", "textures") +
            StandInsSaid(summary.textureStandIns) + " (" + time + " s)\n";
  }
  return o;
}

// Why `folder` cannot take the run's model files, or empty: it is something other than a folder,
// or it cannot be made, or written into. It is made here where it is not there yet.
std::string OutputFolderRefusal(const std::string& folder) {
  const std::filesystem::path path = talvorin::PathFromUtf8(folder);
  const std::string named = "the output folder " + EscapeControls(folder);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return named + " is not a folder";
  if (!std::filesystem::exists(status) && !std::filesystem::create_directories(path, ec) && ec) {
    return named + " cannot be made (" + ec.message() + ")";
  }
  if (access(path.c_str(), W_OK | X_OK) != 0) return named + " cannot be written into (" + std::strerror(errno) + ")";
  return {};
}

// Where a run of several models is, for the spinner: "[3/40] models/house.skp, about 2 min left"
// (the time left from the mean of the models done; none before the first is done). A long name
// is cut at its start, so that the line stays one line of a terminal.
std::string ProgressLabel(std::size_t done, std::size_t total, const std::string& input, double seconds) {
  constexpr std::size_t kLongestName = 40;
  std::string name = EscapeControls(input);
  if (name.size() > kLongestName) {
    std::size_t from = name.size() - kLongestName;
    // Never inside a character: UTF-8's continuation bytes are 10xxxxxx.
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
    name = "..." + name.substr(from);
  }
  std::string label = "[" + std::to_string(done + 1) + "/" + std::to_string(total) + "] " + name;
  if (done > 0) {
    const double left = seconds / static_cast<double>(done) * static_cast<double>(total - done);
    const long minutes = std::lround(left / 60);
    label += left < 60 ? ", about " + std::to_string(std::max(1L, std::lround(left))) + " s left"
                       : ", about " + std::to_string(minutes) + " min left";
  }
  return label;
}

// The line that ends a run of several models: how many converted, with messages, failed, and the
// time it took.
std::string RunSummary(const nlohmann::json& entries, double seconds) {
  long converted = 0, withMessages = 0, failed = 0;
  for (const nlohmann::json& entry : entries) {
    const std::string status = entry.value("status", std::string("failed"));
    (status == "converted" ? converted : status == "converted with messages" ? withMessages : failed)++;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%.1f", seconds);
  return "talvorin-import: " + std::to_string(entries.size()) + " models: " + std::to_string(converted) +
         " converted, " + std::to_string(withMessages) + " converted with messages, " + std::to_string(failed) +
         " failed (" + time + " s)\n";
}

// File names as bytes: each ended by a zero, which no file name holds.
template <typename Names>
std::string EncodeNames(const Names& names) {
  std::string bytes;
  for (const std::u16string& name : names) bytes += talvorin::Utf8FromUtf16(name) + '\0';
  return bytes;
}

std::vector<std::u16string> DecodeNames(const std::string& bytes) {
  std::vector<std::u16string> names;
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    names.push_back(talvorin::Utf16FromUtf8(bytes.substr(start, end - start)));
  }
  return names;
}

// A worker hands a model's outcome over as bytes: status, then the lengths and bytes of its
// stdout and stderr text, its report entry and the texture files it wrote.
std::string EncodeOutcome(const Outcome& o) {
  const std::string entry = o.entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string textures = EncodeNames(o.textureFiles);
  return std::to_string(o.status) + " " + std::to_string(o.out.size()) + " " + std::to_string(o.err.size()) + " " +
         std::to_string(entry.size()) + " " + std::to_string(textures.size()) + "\n" + o.out + o.err + entry + textures;
}

bool DecodeOutcome(const std::string& bytes, Outcome& o) {
  std::size_t sizes[4] = {};
  int used = 0;
  if (std::sscanf(bytes.c_str(), "%d %zu %zu %zu %zu\n%n", &o.status, &sizes[0], &sizes[1], &sizes[2], &sizes[3],
                  &used) != 5 ||
      used <= 0) {
    return false;
  }
  std::size_t at = static_cast<std::size_t>(used);
  std::string entry, textures;
  std::string* parts[4] = {&o.out, &o.err, &entry, &textures};
  for (int k = 0; k < 4; ++k) {
    if (sizes[k] > bytes.size() - at) return false;
    parts[k]->assign(bytes, at, sizes[k]);
    at += sizes[k];
  }
  o.textureFiles = DecodeNames(textures);
  o.entry = nlohmann::json::parse(entry, nullptr, false);
  return !o.entry.is_discarded();
}

void Print(const Outcome& o) {
  std::fputs(o.err.c_str(), stderr);
  std::fputs(o.out.c_str(), stdout);
  std::fflush(stderr);
  std::fflush(stdout);
}

// Converts the models `jobs` at a time, each in a worker process (the C API is not documented as
// safe to call from several threads; a model that ends its process ends only its own conversion;
// and one that takes too long fails alone). Outcomes are printed in the models' order, each
// model's lines together, whatever order the workers finish in. On a terminal, a line says which
// model the run waits for and how long the rest will take.
std::vector<Outcome> ConvertInProcesses(const std::string& program, const std::vector<talvorin::ModelJob>& models,
                                        int jobs, bool named, bool quiet) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<talvorin::ConsoleSpinner> spinner;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const auto progress = [&](std::size_t printed) {
    spinner.reset();
    if (printed == models.size()) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    spinner.emplace(stderr, terminal, ProgressLabel(printed, models.size(), models[printed].input, seconds),
                    talvorin::ConsoleSpinner::Kind::StillLine);
  };
  std::vector<Outcome> outcomes(models.size());
  std::vector<bool> done(models.size(), false);
  const auto failed = [&](std::size_t i, const std::string& why) {
    Outcome& o = outcomes[i];
    o = Outcome{};
    o.status = 1;
    o.err = "talvorin-import: " + EscapeControls(models[i].input) + ": " + why + "\n";
    o.entry = talvorin::SkippedEntry(models[i].input, why);
  };
  // A model whose texture names may meet an earlier one's waits for it to end, and then does not
  // replace what it wrote: the files are the same whatever the number of processes.
  talvorin::WrittenTextures written;
  const auto mayStart = [&](std::size_t i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (!done[j] && talvorin::TextureNamesMayMeet(models[j], models[i])) return false;
    }
    return true;
  };
  std::size_t next = 0, printed = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  progress(printed);
  // Each model may take the processor time a reader's process may: one that takes more fails
  // alone, and the batch goes on.
  talvorin::WorkerPool pool(
      static_cast<unsigned>(jobs),
      [&](std::size_t i, const std::string& taken) {
        const std::vector<std::u16string> names = DecodeNames(taken);
        return EncodeOutcome(ConvertOne(program, models[i], named, quiet, nullptr, {names.begin(), names.end()}));
      },
      talvorin::limits::kReaderCpuSeconds);
  while (printed < models.size()) {
    while (next < models.size() && pool.HasIdleWorker() && mayStart(next)) {
      pool.Give(next, EncodeNames(written.TakenFor(models[next])));
      ++next;
    }
    if (pool.Busy()) {
      const talvorin::WorkerPool::Done finished = pool.Wait();
      const std::size_t i = finished.task;
      if (!finished.result) {
        failed(i, finished.why);
      } else if (!DecodeOutcome(*finished.result, outcomes[i])) {
        failed(i, "the conversion's outcome could not be read");
      }
      written.Remember(models[i], outcomes[i].textureFiles);
      done[i] = true;
    } else if (next < models.size()) {
      // No worker to be had (the system gives no process): converted here instead.
      outcomes[next] = ConvertOne(program, models[next], named, quiet, nullptr, written.TakenFor(models[next]));
      written.Remember(models[next], outcomes[next].textureFiles);
      done[next++] = true;
    }
    if (printed < models.size() && done[printed]) {
      spinner.reset();  // its line is cleared before the models' lines
      for (; printed < models.size() && done[printed]; ++printed) Print(outcomes[printed]);
      progress(printed);
    }
  }
  return outcomes;
}

}  // namespace

int main(int argc, char** argv) {
  const talvorin::ConsoleOptions options = talvorin::ParseConsoleOptions(argc, argv);
  if (!options.error.empty() || (options.operands.empty() && !options.help && !options.version)) {
    if (!options.error.empty()) std::fprintf(stderr, "talvorin-import: %s\n", EscapeControls(options.error).c_str());
    std::fputs(talvorin::ConsoleUsage().c_str(), stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(talvorin::ConsoleUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("talvorin-import %s\n", TALVORIN_VERSION);
    return 0;
  }
  // An output folder that is a file, or cannot be made or written into, would fail every model
  // alike: said once, as a usage error, before anything is converted.
  if (!options.outputFolder.empty()) {
    if (const std::string why = OutputFolderRefusal(options.outputFolder); !why.empty()) {
      std::fprintf(stderr, "talvorin-import: %s\n", why.c_str());
      return 2;
    }
  }
  const talvorin::ModelList whole = talvorin::ListModels(options.operands, options.outputFolder);
  const talvorin::ModelList list =
      options.shards > 0 ? talvorin::ShardOf(whole, options.shard, options.shards) : whole;
  if (!list.error.empty()) {
    std::fprintf(stderr, "talvorin-import: %s\n", list.error.c_str());
    std::fputs(talvorin::ConsoleUsage().c_str(), stderr);
    return 2;
  }
  // The report may replace nothing the run reads or writes, nor anything but a file: said before
  // anything is converted, as a usage error.
  if (!options.reportFile.empty()) {
    if (const std::string why = talvorin::ReportTargetRefusal(options.reportFile, whole); !why.empty()) {
      std::fprintf(stderr, "talvorin-import: %s\n", why.c_str());
      return 2;
    }
  }
  talvorin::EndWorkersOnSignals();
  // A parent that ignores SIGCHLD hands that on to us, and the system would then reap our
  // conversion processes before we could read how they ended.
  std::signal(SIGCHLD, SIG_DFL);

  int status = 0;
  for (const std::string& folder : list.emptyFolders) {
    std::fprintf(stderr, "talvorin-import: %s: no model file in it\n", EscapeControls(folder).c_str());
    status = 1;
  }
  // A folder that could not be searched may hold models: the run says so, and fails.
  for (const std::string& unread : list.unreadFolders) {
    std::fprintf(stderr, "talvorin-import: %s\n", unread.c_str());
    status = 1;
  }
  // One model given as such keeps its lines as they always were; with several, each names its model.
  // A shard's lines are as the whole run's would be.
  const bool named = whole.jobs.size() > 1 || !whole.emptyFolders.empty() ||
                     (whole.jobs.size() == 1 && whole.jobs[0].input != options.operands[0]);
  const int jobs = options.jobs > 0       ? options.jobs
                   : list.jobs.size() > 1 ? static_cast<int>(std::clamp(talvorin::UsableCores(), 1u,
                                                                        unsigned{talvorin::kMostWorkers}))
                                          : 1;
  std::vector<Outcome> outcomes;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // One model is converted here, with the count of its faces on a terminal. Several go through
  // worker processes even one at a time, so that no model can hold the batch for ever.
  if (list.jobs.size() == 1) {
    talvorin::ConsoleSpinner spinner(stderr, isatty(STDERR_FILENO) == 1);
    outcomes.push_back(ConvertOne(argv[0], list.jobs[0], named, options.quiet, &spinner, {}));
    spinner.Stop();
    Print(outcomes.back());
  } else if (!list.jobs.empty()) {
    outcomes = ConvertInProcesses(argv[0], list.jobs, jobs, named, options.quiet);
  }
  nlohmann::json entries = nlohmann::json::array();
  for (const Outcome& o : outcomes) {
    status = std::max(status, o.status == 0 ? 0 : 1);
    entries.push_back(o.entry);
  }
  if (outcomes.size() > 1 && !options.quiet) std::fputs(RunSummary(entries, elapsed()).c_str(), stderr);
  if (!options.reportFile.empty() && !talvorin::WriteReport(options.reportFile, entries)) {
    std::fprintf(stderr, "talvorin-import: the report %s could not be written\n",
                 EscapeControls(options.reportFile).c_str());
    status = 1;
  }
  return status;
}
