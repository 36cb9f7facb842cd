// The console front end: converts the model named by the first argument. Messages become lines
// "Caption: text" on stderr; the exit status says whether anything went wrong. On a terminal a
// spinner with the number of faces read shows that it is working.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/console_spinner.h"
#include "app/import_job.h"
#include "traversal/wide_text.h"
#ifndef TALVORIN_VENDOR_SDK
#include "sdk/substitute/model_loaders.h"
#endif

namespace {

class ConsolePlatform final : public talvorin::Platform {
 public:
  ConsolePlatform(int argc, char** argv, talvorin::ConsoleSpinner& spinner) : spinner_(spinner) {
    for (int i = 0; i < argc; ++i) arguments_.push_back(talvorin::Utf16FromUtf8(argv[i]));
  }

  std::vector<std::u16string> Arguments() override { return arguments_; }

  void ShowMessage(std::u16string_view text, std::u16string_view caption, unsigned) override {
    std::string line = talvorin::Utf8FromUtf16(caption) + ": " + talvorin::Utf8FromUtf16(text) + "\n";
#ifndef TALVORIN_VENDOR_SDK
    // The open messages say only a code; the reader's own words say what is wrong with the file.
    if (caption == u"SketchUp Import" && !substitute::LastLoadFailure().empty()) {
      line += "  " + substitute::LastLoadFailure() + "\n";
    }
#endif
    spinner_.PrintLine(line);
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
