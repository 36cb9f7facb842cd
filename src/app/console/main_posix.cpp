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
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/console/console_options.h"
#include "app/console/console_spinner.h"
#include "app/job/import_job.h"
#include "app/console/import_report.h"
#include "app/console/model_list.h"
#include "base/files/new_file.h"
#include "base/text/text.h"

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
  // the model, whose control characters are escaped. A message that came before is not printed
  // or kept again, only counted: a model that places one collection millions of times gets its
  // polygon-limit message as often, which would otherwise fill the memory and the terminal.
  void ShowMessage(const talvorin::Message& message) override {
    std::string key = talvorin::Utf8FromUtf16(message.caption) + '\0' + talvorin::Utf8FromUtf16(message.text);
    for (const std::string& detail : message.details) key += '\0' + detail;
    const auto [at, first] = seen_.emplace(std::move(key), messages.size());
    if (!first) {
      ++counts[at->second];
      return;
    }
    messages.push_back(message);
    counts.push_back(1);
    print_(Lines(message));
  }

  void RequestExit() override {}  // the program ends when the jobs have returned

  // After the conversion: how many times each repeated message came, once each.
  void SayRepeats() {
    for (std::size_t k = 0; k < messages.size(); ++k) {
      if (counts[k] < 2) continue;
      print_(prefix_ + EscapeControls(talvorin::Utf8FromUtf16(messages[k].caption)) + ": " +
             EscapeControls(talvorin::Utf8FromUtf16(messages[k].text)) + " (" + std::to_string(counts[k]) +
             " times in all)\n");
    }
  }

  std::vector<talvorin::Message> messages;  // each once, in the order they first came
  std::vector<std::size_t> counts;          // how many times each came

 private:
  std::string Lines(const talvorin::Message& message) const {
    std::string lines = prefix_ + EscapeControls(talvorin::Utf8FromUtf16(message.caption)) + ": " +
                        EscapeControls(talvorin::Utf8FromUtf16(message.text)) + "\n";
    for (const std::string& detail : message.details) lines += "  " + EscapeControls(detail) + "\n";
    return lines;
  }

  std::unordered_map<std::string, std::size_t> seen_;
  std::vector<std::u16string> arguments_;
  std::string prefix_;
  std::function<void(const std::string&)> print_;
};

// The conversion processes running, for the signal handler: at most one per job, and the jobs
// are at most 256. Written only with the end signals blocked.
constexpr int kMostProcesses = 256;
volatile pid_t runningProcesses[kMostProcesses];
volatile int runningCount = 0;

// Interrupted, the program ends its conversion processes and waits for them (each removes the
// file it was writing under a temporary name, so no model file appears after the run ended),
// removes its own, then ends as the signal would have ended it. Only async-signal-safe calls.
void EndOnSignal(int signal) {
  for (int k = 0; k < runningCount; ++k) ::kill(runningProcesses[k], signal);
  for (int k = 0; k < runningCount; ++k) ::waitpid(runningProcesses[k], nullptr, 0);
  talvorin::RemovePendingFile();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Blocks the end signals while the list of processes changes, so that the handler never sees it
// half made.
class EndSignalsBlocked {
 public:
  EndSignalsBlocked() {
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGINT);
    sigaddset(&ends, SIGTERM);
    sigprocmask(SIG_BLOCK, &ends, &before_);
  }
  ~EndSignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  EndSignalsBlocked(const EndSignalsBlocked&) = delete;
  EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

void ForgetProcess(pid_t pid) {
  const EndSignalsBlocked blocked;
  for (int k = 0; k < runningCount; ++k) {
    if (runningProcesses[k] == pid) {
      runningProcesses[k] = runningProcesses[runningCount - 1];
      runningCount = runningCount - 1;
      return;
    }
  }
}

// What converting one model gave: its exit status, its lines for stdout and stderr, its report entry.
struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
  nlohmann::json entry;
  std::vector<std::u16string> textureFiles;  // the texture files it wrote, by name
};

// The texture files each images folder got from the run's models so far: a later model whose
// names may meet theirs does not replace them.
using WrittenTextures = std::map<std::string, std::set<std::u16string>>;

void Remember(WrittenTextures& written, const talvorin::ModelJob& job, const Outcome& o) {
  if (!o.textureFiles.empty()) written[talvorin::ImagesFolderKey(job)].insert(o.textureFiles.begin(), o.textureFiles.end());
}

const std::set<std::u16string>& TakenFor(const WrittenTextures& written, const talvorin::ModelJob& job) {
  static const std::set<std::u16string> none;
  const auto found = job.modelFile.empty() ? written.end() : written.find(talvorin::ImagesFolderKey(job));
  return found == written.end() ? none : found->second;
}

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
      talvorin::Import(platform, std::move(faceRead), talvorin::Utf16FromUtf8(job.outputFolder), takenTextureNames);
  o.textureFiles = summary.textureFiles;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = summary.status;
  platform.SayRepeats();
  o.entry = talvorin::ReportEntry(job.input, summary, platform.messages, platform.counts, seconds);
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

// A conversion process hands its outcome over in a file: status, then the lengths and bytes of
// its stdout and stderr text, then its report entry. False when the file could not take it all
// (a full disk, say).
bool WriteOutcome(std::FILE* file, const Outcome& o) {
  const std::string entry = o.entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The texture files' names, each ended by a zero, which no file name holds.
  std::string textures;
  for (const std::u16string& name : o.textureFiles) textures += talvorin::Utf8FromUtf16(name) + '\0';
  std::fprintf(file, "%d %zu %zu %zu %zu\n", o.status, o.out.size(), o.err.size(), entry.size(), textures.size());
  std::fwrite(o.out.data(), 1, o.out.size(), file);
  std::fwrite(o.err.data(), 1, o.err.size(), file);
  std::fwrite(entry.data(), 1, entry.size(), file);
  std::fwrite(textures.data(), 1, textures.size(), file);
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

// The exit status of a conversion process whose outcome could not be written.
constexpr int kOutcomeNotWritten = 3;

bool ReadOutcome(std::FILE* file, Outcome& o) {
  std::rewind(file);
  std::size_t sizes[4] = {};
  if (std::fscanf(file, "%d %zu %zu %zu %zu", &o.status, &sizes[0], &sizes[1], &sizes[2], &sizes[3]) != 5 ||
      std::fgetc(file) != '\n') {
    return false;
  }
  std::string entry, textures;
  std::string* parts[4] = {&o.out, &o.err, &entry, &textures};
  for (int k = 0; k < 4; ++k) {
    parts[k]->resize(sizes[k]);
    if (sizes[k] > 0 && std::fread(parts[k]->data(), 1, sizes[k], file) != sizes[k]) return false;
  }
  for (std::size_t start = 0, end; (end = textures.find('\0', start)) != std::string::npos; start = end + 1) {
    o.textureFiles.push_back(talvorin::Utf16FromUtf8(textures.substr(start, end - start)));
  }
  o.entry = nlohmann::json::parse(entry, nullptr, false);
  return !o.entry.is_discarded();
}

void Print(const Outcome& o) {
  std::fputs(o.err.c_str(), stderr);
  std::fputs(o.out.c_str(), stdout);
  std::fflush(stderr);
  std::fflush(stdout);
}

// Converts the models `jobs` at a time, each in a process of its own (the C API is not documented
// as safe to call from several threads). Outcomes are printed in the models' order, each model's
// lines together, whatever order the processes end in.
std::vector<Outcome> ConvertInProcesses(const std::string& program, const std::vector<talvorin::ModelJob>& models,
                                        int jobs, bool named, bool quiet) {
  std::vector<Outcome> outcomes(models.size());
  std::vector<bool> done(models.size(), false);
  // Each running process's model and the file it hands its outcome over in: read and closed as
  // soon as the process ends, so that no more files are open than processes run.
  std::map<pid_t, std::pair<std::size_t, std::FILE*>> running;
  const auto failed = [&](std::size_t i, const std::string& why) {
    Outcome& o = outcomes[i];
    o = Outcome{};
    o.status = 1;
    o.err = "talvorin-import: " + EscapeControls(models[i].input) + ": " + why + "\n";
    o.entry = talvorin::SkippedEntry(models[i].input, why);
    done[i] = true;
  };
  // A model whose texture names may meet an earlier one's waits for it to end, and then does not
  // replace what it wrote: the files are the same whatever the number of processes.
  WrittenTextures written;
  const auto mayStart = [&](std::size_t i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (!done[j] && talvorin::TextureNamesMayMeet(models[j], models[i])) return false;
    }
    return true;
  };
  std::size_t next = 0, printed = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  while (printed < models.size()) {
    while (running.size() < static_cast<std::size_t>(jobs) && next < models.size() && mayStart(next)) {
      const std::size_t i = next++;
      std::FILE* file = std::tmpfile();
      pid_t pid = -1;
      {
        // Known to the handler from its first moment: an end signal waits until it is listed.
        const EndSignalsBlocked blocked;
        pid = file != nullptr ? fork() : -1;
        if (pid == 0) {
          runningCount = 0;  // the parent's processes are not this one's to end
        } else if (pid > 0 && runningCount < kMostProcesses) {
          runningProcesses[runningCount] = pid;
          runningCount = runningCount + 1;
        }
      }
      if (pid == 0) {
        const bool handed =
            WriteOutcome(file, ConvertOne(program, models[i], named, quiet, nullptr, TakenFor(written, models[i])));
        std::_Exit(handed ? 0 : kOutcomeNotWritten);
      }
      if (pid < 0) {  // no process or file to be had: converted here instead
        if (file != nullptr) std::fclose(file);
        outcomes[i] = ConvertOne(program, models[i], named, quiet, nullptr, TakenFor(written, models[i]));
        Remember(written, models[i], outcomes[i]);
        done[i] = true;
        continue;
      }
      running[pid] = {i, file};
    }
    if (!running.empty()) {
      int status = 0;
      const pid_t pid = waitpid(-1, &status, 0);
      if (pid < 0 && errno == EINTR) continue;
      const auto it = running.find(pid);
      if (it != running.end()) {
        const auto [i, file] = it->second;
        running.erase(it);
        ForgetProcess(pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kOutcomeNotWritten) {
          failed(i, "the conversion's outcome could not be handed over (is the temporary folder full?)");
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !ReadOutcome(file, outcomes[i])) {
          failed(i, WIFSIGNALED(status)
                        ? "the conversion ended abnormally (signal " + std::to_string(WTERMSIG(status)) + ")"
                        : "the conversion ended abnormally");
        }
        Remember(written, models[i], outcomes[i]);
        done[i] = true;
        std::fclose(file);
      } else if (pid < 0) {
        // No child left to wait for, though some ran: their ends were taken from us (a parent that
        // ignores SIGCHLD has its children reaped by the system). Each is a failed model.
        for (const auto& [lost, what] : running) {
          failed(what.first, "the conversion's end could not be seen");
          std::fclose(what.second);
          ForgetProcess(lost);
        }
        running.clear();
      }
    }
    for (; printed < models.size() && done[printed]; ++printed) Print(outcomes[printed]);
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
  const talvorin::ModelList list = talvorin::ListModels(options.operands, options.outputFolder);
  if (!list.error.empty()) {
    std::fprintf(stderr, "talvorin-import: %s\n", list.error.c_str());
    std::fputs(talvorin::ConsoleUsage().c_str(), stderr);
    return 2;
  }
  // The report may replace nothing the run reads or writes, nor anything but a file: said before
  // anything is converted, as a usage error.
  if (!options.reportFile.empty()) {
    if (const std::string why = talvorin::ReportTargetRefusal(options.reportFile, list); !why.empty()) {
      std::fprintf(stderr, "talvorin-import: %s\n", why.c_str());
      return 2;
    }
  }
  std::signal(SIGINT, EndOnSignal);
  std::signal(SIGTERM, EndOnSignal);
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
  const bool named = list.jobs.size() > 1 || !list.emptyFolders.empty() ||
                     (list.jobs.size() == 1 && list.jobs[0].input != options.operands[0]);
  const int jobs = options.jobs > 0       ? options.jobs
                   : list.jobs.size() > 1 ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u,
                                                                        unsigned{kMostProcesses}))
                                          : 1;
  std::vector<Outcome> outcomes;
  if (jobs == 1 || list.jobs.size() == 1) {
    WrittenTextures written;
    for (const talvorin::ModelJob& job : list.jobs) {
      talvorin::ConsoleSpinner spinner(stderr, isatty(STDERR_FILENO) == 1);
      outcomes.push_back(ConvertOne(argv[0], job, named, options.quiet, &spinner, TakenFor(written, job)));
      Remember(written, job, outcomes.back());
      spinner.Stop();
      Print(outcomes.back());
    }
  } else {
    outcomes = ConvertInProcesses(argv[0], list.jobs, jobs, named, options.quiet);
  }
  nlohmann::json entries = nlohmann::json::array();
  for (const Outcome& o : outcomes) {
    status = std::max(status, o.status == 0 ? 0 : 1);
    entries.push_back(o.entry);
  }
  if (!options.reportFile.empty() && !talvorin::WriteReport(options.reportFile, entries)) {
    std::fprintf(stderr, "talvorin-import: the report %s could not be written\n",
                 EscapeControls(options.reportFile).c_str());
    status = 1;
  }
  return status;
}
