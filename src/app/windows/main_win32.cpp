// The Windows program: the progress window, with the import job on its worker thread.
#include <windows.h>

#include <commctrl.h>

#include <optional>

#include "app/windows/progress_form.h"
#include "sdk/model_reader_process.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Started again by itself to read an open format in a process of its own: no window.
  if (const std::optional<int> status = talvorin::RunAsModelReaderIfAsked()) return *status;
  // Visual styles come with Common Controls 6, which the manifest selects.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  talvorin::ProgressForm form(instance);
  return form.Run();
}
