// The console front end: converts the model named by its argument. Messages become lines
// "Caption: text" on stderr; the exit status says whether anything went wrong. On a terminal a
// spinner with the number of faces read shows that it is working.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/console_spinner.h"
#include "app/import_job.h"
#include "base/new_file.h"
#include "base/text.h"

namespace {

class ConsolePlatform final : public talvorin::Platform {
 public:
  ConsolePlatform(const char* program, const char* model, talvorin::ConsoleSpinner& spinner) : spinner_(spinner) {
    arguments_ = {talvorin::Utf16FromUtf8(program), talvorin::Utf16FromUtf8(model)};
  }

  std::vector<std::u16string> Arguments() override { return arguments_; }

  // "Caption: text", then each detail indented on a line of its own. Texts can hold names from
  // the model, whose control characters are escaped.
  void ShowMessage(const talvorin::Message& message) override {
    using talvorin::EscapeControls;
    std::string lines = EscapeControls(talvorin::Utf8FromUtf16(message.caption)) + ": " +
                        EscapeControls(talvorin::Utf8FromUtf16(message.text)) + "\n";
    for (const std::string& detail : message.details) lines += "  " + EscapeControls(detail) + "\n";
    spinner_.PrintLine(lines);
  }

  void RequestExit() override {}  // the program ends when the job returns

 private:
  std::vector<std::u16string> arguments_;
  talvorin::ConsoleSpinner& spinner_;
};

// Interrupted, the program removes the file it was writing under a temporary name, then ends as
// the signal would have ended it.
void EndOnSignal(int signal) {
  talvorin::RemovePendingFile();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Why an argument is not a model file the console converts, or empty: no name, "-" (standard input
// is not read) and what exists but is not a regular file (a folder, a device, a pipe). A missing
// file is the open's to report, with the header-only model file the job then writes.
std::string NotAModelFile(const char* model) {
  if (*model == '\0') return "an empty name is not a model file";
  if (std::strcmp(model, "-") == 0) return "- is not a model file (standard input is not read)";
  struct stat status {};
  if (::stat(model, &status) == 0 && !S_ISREG(status.st_mode)) {
    return talvorin::EscapeControls(model) + " is not a model file";
  }
  return {};
}

constexpr char kUsage[] =
    "usage: talvorin-import [--] MODEL\n"
    "  writes MODEL's name with .talt beside it, and its textures into images/ there\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "  --         ends the options (for a model whose name starts with -)\n";

}  // namespace

int main(int argc, char** argv) {
  const char* model = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && arg == "--version") {
      std::printf("talvorin-import %s\n", TALVORIN_VERSION);
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "talvorin-import: unknown option %s\n", argv[i]);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (model == nullptr) {
      model = argv[i];  // later arguments are ignored, as on Windows
    }
  }
  if (model == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (const std::string why = NotAModelFile(model); !why.empty()) {
    std::fprintf(stderr, "talvorin-import: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::signal(SIGINT, EndOnSignal);
  std::signal(SIGTERM, EndOnSignal);
  talvorin::ConsoleSpinner spinner(stderr, isatty(STDERR_FILENO) == 1);
  ConsolePlatform platform(argv[0], model, spinner);
  const int status = talvorin::RunImport(platform, [&spinner](const talvorin::FaceVisit&) { spinner.FaceRead(); });
  spinner.Stop();
  return status;
}
