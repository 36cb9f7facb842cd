// job_probe MODEL...: the Windows program's import job without its window, for the Wine tests that
// compare what the program writes and says. The window and its half-second start timer are the
// program's own, checked by the runs of the program itself; what a model converts to, and which
// messages it gives, is the job's, here compiled and linked as in the program, with its readers
// in processes of their own (this probe started again in reader mode, as the program is). Each
// model is converted in turn; for each, every message box it would show is printed as a line,
// "caption: text" (the box's text and list, their line breaks shown as " / "), then "status N"
// with the exit status the program would end with.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/job/import_job.h"
#include "base/text/text.h"
#include "sdk/extensions/model_reader_process.h"

namespace {

class ProbePlatform final : public talvorin::Platform {
 public:
  explicit ProbePlatform(std::u16string model) : model_(std::move(model)) {}

  std::vector<std::u16string> Arguments() override { return {u"job_probe.exe", model_}; }

  void ShowMessage(const talvorin::Message& message) override {
    std::u16string text = message.boxList.empty() ? message.text : message.text + u"\n\n" + message.boxList;
    std::string line = talvorin::Utf8FromUtf16(message.caption) + ": ";
    for (const char c : talvorin::Utf8FromUtf16(text)) {
      if (c == '\r') continue;
      line += c == '\n' ? std::string(" / ") : std::string(1, c);
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  void RequestExit() override {}

 private:
  std::u16string model_;
};

}  // namespace

int main() {
  if (const std::optional<int> status = talvorin::RunAsModelReaderIfAsked()) return *status;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return 2;
  for (int i = 1; i < count; ++i) {
    const std::wstring argument(argv[i]);
    ProbePlatform platform(std::u16string(argument.begin(), argument.end()));
    const int status = talvorin::RunImport(platform);
    std::printf("status %d\n", status);
    std::fflush(stdout);
  }
  LocalFree(argv);
  return 0;
}
