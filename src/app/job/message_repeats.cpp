/*
 * Maps each distinct message to one index shared by the message list and its counts.
 */
#include "app/job/message_repeats.h"

#include "base/text/text.h"

namespace talvorin {

bool MessageRepeats::FirstTime(const Message& message) {
  // Zeros keep the parts apart: "ab", "c" and "a", "bc" give different keys.
  std::string key = Utf8FromUtf16(message.caption) + '\0' + Utf8FromUtf16(message.text);
  for (const std::string& detail : message.details) key += '\0' + detail;
  // A repeat keeps its first index, so both vectors must grow together.
  const auto [at, first] = seen_.emplace(std::move(key), messages_.size());
  if (!first) {
    ++counts_[at->second];
    return false;
  }
  messages_.push_back(message);
  counts_.push_back(1);
  return true;
}

std::u16string MessageRepeats::Repeated(const Message& message, std::size_t count) {
  return message.text + u" (" + Utf16FromUtf8(std::to_string(count)) + u" times in all)";
}

}  // namespace talvorin
