// The messages of one model, each kept once with how many times it came. A model that places one
// collection millions of times gets its polygon-limit message as often: a front end says each
// message once (and how many times it came at the end), not millions of lines or boxes.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/job/platform.h"

namespace talvorin {

class MessageRepeats {
 public:
  // True the first time a message comes (caption, text and details alike); later it is counted.
  bool FirstTime(const Message& message);

  const std::vector<Message>& Messages() const { return messages_; }   // each once, in order
  const std::vector<std::size_t>& Counts() const { return counts_; }   // how many times each came
  // The text that tells a repeated message at the end: "TEXT (N times in all)".
  static std::u16string Repeated(const Message& message, std::size_t count);

 private:
  std::unordered_map<std::string, std::size_t> seen_;
  std::vector<Message> messages_;
  std::vector<std::size_t> counts_;
};

}  // namespace talvorin
