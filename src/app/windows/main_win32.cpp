// The Windows program: the progress window, with the import job on its worker thread.
#include <windows.h>

#include <commctrl.h>

#include "app/windows/progress_form.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Visual styles come with Common Controls 6, which the manifest selects.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  talvorin::ProgressForm form(instance);
  return form.Run();
}
