// Where the converter's messages go: a message box on Windows, a line on the console elsewhere.
#pragma once

#include <string_view>

namespace talvorin {

// One OK button and the error icon: the style of every message the converter shows.
constexpr unsigned kErrorBoxStyle = 0x10;

class MessageSink {
 public:
  // Shows the message and returns when the user has dismissed it.
  virtual void ShowMessage(std::u16string_view text, std::u16string_view caption, unsigned style) = 0;

 protected:
  ~MessageSink() = default;
};

}  // namespace talvorin
