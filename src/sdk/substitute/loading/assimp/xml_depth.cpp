/*
 * Measures nesting with a character-by-character state machine over a stream, keeping just the
 * current and the greatest depth. Start tags raise the depth, end tags lower it, and comments,
 * CDATA sections, declarations and processing instructions are skipped up to their terminator. The
 * state lives outside the read loop, so a tag may straddle two buffers.
 */
#include "sdk/substitute/loading/assimp/xml_depth.h"

#include <algorithm>
#include <array>

namespace substitute {

bool LooksLikeXml(std::string_view firstBytes) {
  if (firstBytes.substr(0, 3) == "\xEF\xBB\xBF") firstBytes.remove_prefix(3);
  const auto start = firstBytes.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && firstBytes[start] == '<';
}

std::size_t XmlNestingDepth(std::istream& in, std::size_t limit) {
  enum class State { Text, Open, Bang, StartTag, EndTag, Skip };
  State state = State::Text;
  std::string_view until;  // what ends a comment, a CDATA section or a declaration
  std::size_t matched = 0;
  char quote = 0;
  char last = 0;
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::array<char, 1 << 16> buffer{};
  while (in) {
    // The last, short read sets the stream's fail bit, but gcount() still reports its bytes, which
    // are scanned before the loop ends.
    in.read(buffer.data(), buffer.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      switch (state) {
        case State::Text:
          if (c == '<') state = State::Open;
          break;
        case State::Open:
          if (c == '/') {
            state = State::EndTag;
          } else if (c == '?') {
            state = State::Skip, until = "?>", matched = 0;
          } else if (c == '!') {
            state = State::Bang;
          } else {
            state = State::StartTag, quote = 0, last = c;
          }
          break;
        case State::Bang:
          // One character after "<!" decides the terminator; the rest of the opening is consumed
          // as skipped text.
          until = c == '-' ? "-->" : c == '[' ? "]]>" : ">";
          state = State::Skip, matched = 0;
          break;
        case State::Skip:
          if (c == until[matched]) {
            if (++matched == until.size()) state = State::Text;
          } else {
            // "--->" and "]]]>" end their sections too: a run of the first character keeps two.
            matched = c == until[0] ? (matched == 2 && until[1] == c ? 2 : 1) : 0;
          }
          break;
        case State::StartTag:
          // Inside quotes a '>' or '/' is part of an attribute's value and must not end the tag or
          // mark it as empty.
          if (quote != 0) {
            if (c == quote) quote = 0, last = c;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '>') {
            state = State::Text;
            // An empty element counts as a level too: "<a><b/></a>" reaches 2 at b, while depth
            // stays 1 until "</a>" brings it to 0.
            deepest = std::max(deepest, depth + 1);
            if (last != '/') ++depth;  // "<a/>" has no content
            if (deepest > limit) return limit + 1;
          } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            last = c;
          }
          break;
        case State::EndTag:
          if (c == '>') {
            state = State::Text;
            // A stray end tag at depth 0 must not wrap the unsigned count.
            depth -= depth > 0 ? 1 : 0;
          }
          break;
      }
    }
  }
  return deepest;
}

}  // namespace substitute
