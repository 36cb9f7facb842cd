// The Windows program: the progress window, with the import job on its worker thread. Started with
// no model (a double click on it), it asks for the models with the standard Open dialog first.
#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/model_chooser.h"
#include "app/windows/progress_form.h"
#include "sdk/extensions/model_reader_process.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Started again by itself to read an open format in a process of its own: no window.
  if (const std::optional<int> status = talvorin::RunAsModelReaderIfAsked()) return *status;
  // Visual styles come with Common Controls 6, which the manifest selects.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  std::vector<std::u16string> arguments = talvorin::CommandLineArguments();
  if (arguments.size() < 2) {
    // Cancel ends the program; nothing was asked of it.
    const talvorin::ChosenModels chosen = talvorin::ChooseModels();
    if (chosen.paths.empty()) {
      if (chosen.error == 0) return 0;
      const std::wstring text = L"The window for choosing a model could not be shown (Windows error " +
                                std::to_wstring(chosen.error) + L"). Drop the model on the program instead.";
      MessageBoxW(nullptr, text.c_str(), L"TALVORIN Import", MB_OK | MB_ICONERROR);
      return 1;
    }
    arguments.resize(1);
    arguments.insert(arguments.end(), chosen.paths.begin(), chosen.paths.end());
  }
  talvorin::ProgressForm form(instance, std::move(arguments));
  return form.Run();
}
