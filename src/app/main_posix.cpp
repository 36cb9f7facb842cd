// The console front end: converts the model named by its argument. Messages become lines
// "Caption: text" on stderr; the exit status says whether anything went wrong. On a terminal a
// spinner with the number of faces read shows that it is working.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/console_spinner.h"
#include "app/import_job.h"
#include "base/text.h"

namespace {

class ConsolePlatform final : public talvorin::Platform {
 public:
  ConsolePlatform(const char* program, const char* model, talvorin::ConsoleSpinner& spinner) : spinner_(spinner) {
    arguments_ = {talvorin::Utf16FromUtf8(program), talvorin::Utf16FromUtf8(model)};
  }

  std::vector<std::u16string> Arguments() override { return arguments_; }

  // "Caption: text", then each detail indented on a line of its own.
  void ShowMessage(const talvorin::Message& message) override {
    std::string lines = talvorin::Utf8FromUtf16(message.caption) + ": " + talvorin::Utf8FromUtf16(message.text) + "\n";
    for (const std::string& detail : message.details) lines += "  " + detail + "\n";
    spinner_.PrintLine(lines);
  }

  void RequestExit() override {}  // the program ends when the job returns

 private:
  std::vector<std::u16string> arguments_;
  talvorin::ConsoleSpinner& spinner_;
};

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
  talvorin::ConsoleSpinner spinner(stderr, isatty(STDERR_FILENO) == 1);
  ConsolePlatform platform(argv[0], model, spinner);
  const int status = talvorin::RunImport(platform, [&spinner](const talvorin::FaceVisit&) { spinner.FaceRead(); });
  spinner.Stop();
  return status;
}
