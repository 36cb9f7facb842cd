// What the import job needs from the program around it: its arguments, a way to show a message
// and wait until it is dismissed, and a way to ask the program to end.
#pragma once

#include <string>
#include <vector>

#include "traversal/message_sink.h"

namespace talvorin {

class Platform : public MessageSink {
 public:
  // Argument 0 is the program, argument 1 the input path; later ones are ignored.
  virtual std::vector<std::u16string> Arguments() = 0;
  // Asks the program to end once it is idle; returns at once, from any thread.
  virtual void RequestExit() = 0;

 protected:
  ~Platform() = default;
};

}  // namespace talvorin
