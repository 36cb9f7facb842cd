// What the import job needs from the program around it: its arguments, a way to show a message
// and wait until it is dismissed, and a way to ask the program to end.
#pragma once

#include <string>
#include <vector>

namespace talvorin {

// One OK button and the error icon: the style of the program's messages about failures.
constexpr unsigned kErrorBoxStyle = 0x10;
// One OK button and the warning icon: a conversion that worked but has nothing to show.
constexpr unsigned kWarningBoxStyle = 0x30;

struct Message {
  std::u16string text;     // shown exactly as it stands
  std::u16string caption;  // the message box's title
  unsigned style = kErrorBoxStyle;
  // What caused it, in UTF-8 lines, for front ends with room for more than the text (the console).
  std::vector<std::string> details;
  // What a message box shows below the text, where the console prints the details instead.
  std::u16string boxList;
};

class Platform {
 public:
  // Argument 0 is the program, argument 1 the input path; later ones are ignored.
  virtual std::vector<std::u16string> Arguments() = 0;
  // Shows the message and returns when the user has dismissed it.
  virtual void ShowMessage(const Message& message) = 0;
  // Asks the program to end once it is idle; returns at once, from any thread.
  virtual void RequestExit() = 0;

 protected:
  ~Platform() = default;
};

}  // namespace talvorin
