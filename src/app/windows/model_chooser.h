// The standard Open dialog, for a program started with no model (a double click on it): the user
// picks one model or several.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace talvorin {

struct ChosenModels {
  std::vector<std::u16string> paths;  // empty: nothing chosen
  DWORD error = 0;                    // the dialog's own failure (CommDlgExtendedError); 0 for Cancel
};

// Shows the dialog, SketchUp models first, then every format the program reads.
[[nodiscard]] ChosenModels ChooseModels();

}  // namespace talvorin
