// The console front end: converts the model named by the first argument. Messages become lines
// "Caption: text" on stderr; the exit status says whether anything went wrong. On a terminal a
// spinner with the number of faces read shows that it is working.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/console_spinner.h"
#include "app/import_job.h"
#include "base/text.h"

namespace {

class ConsolePlatform final : public talvorin::Platform {
 public:
  ConsolePlatform(int argc, char** argv, talvorin::ConsoleSpinner& spinner) : spinner_(spinner) {
    for (int i = 0; i < argc; ++i) arguments_.push_back(talvorin::Utf16FromUtf8(argv[i]));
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: talvorin-import MODEL  (writes MODEL's name with .talt, textures in images/ beside it)\n",
               stderr);
    return 2;
  }
  talvorin::ConsoleSpinner spinner(stderr, isatty(STDERR_FILENO) == 1);
  ConsolePlatform platform(argc, argv, spinner);
  const int status = talvorin::RunImport(platform, [&spinner](const talvorin::FaceVisit&) { spinner.FaceRead(); });
  spinner.Stop();
  return status;
}
