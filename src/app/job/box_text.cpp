/*
 * Wraps and cuts a message in one pass: the outer loop takes lines, the inner one pieces, sharing
 * one line count.
 */
#include "app/job/box_text.h"

#include <algorithm>
#include <string_view>

namespace talvorin {

std::u16string BoxText(const Message& message) {
  const std::u16string whole = message.boxList.empty() ? message.text : message.text + u"\n\n" + message.boxList;
  std::u16string fitted;
  std::size_t lines = 0;
  std::u16string_view rest = whole;
  while (true) {
    const std::size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    // A line is broken into pieces of at most kBoxLineLength units; an empty line stays one.
    do {
      // Tested before a piece is added, so 24 lines pass whole and the ellipsis comes as a 25th.
      if (lines == kBoxLines) return fitted + u"\n\u2026";
      std::size_t piece = std::min(line.size(), kBoxLineLength);
      // Ending on a high surrogate, the piece gives it back: 99 units go, and the pair opens the
      // next.
      if (piece < line.size() && line[piece - 1] >= 0xD800 && line[piece - 1] < 0xDC00) --piece;
      if (lines++ > 0) fitted += u'\n';
      fitted += line.substr(0, piece);
      line.remove_prefix(piece);
    } while (!line.empty());
    if (end == std::u16string_view::npos) return fitted;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace talvorin
