/*
 * Converts text between UTF-8, UTF-16 and file-system paths, and escapes or lower-cases it for
 * display and comparison. Decoding goes sequence by sequence, and a byte that fits no valid
 * sequence becomes one marked surrogate, which the way back to UTF-8 recognises and turns into
 * that byte again. Paths from UTF-8 pass through UTF-16 on both systems and rely on this round
 * trip. The escaping functions work on UTF-8 directly and produce text to be read, not to be
 * converted back.
 */
#include "base/text/text.h"

namespace talvorin {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + byte, for bytes that are not UTF-8

// Above U+FFFF the value is split into two halves of ten bits: U+1F600 less 0x10000 is 0xF600,
// which gives 0xD83D and 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Surrogate values are not refused here, because Utf8FromUtf16 passes lone ones through as three
// bytes.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one (overlong forms,
// surrogates and values above U+10FFFF are not valid).
std::size_t SequenceAt(std::string_view s, std::size_t i, char32_t& c) {
  // On failure c may hold a partly decoded value, so callers use it only when the result is not 0.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t n;
  char32_t min;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // min is the smallest value that needs this many bytes; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    n = 2, min = 0x80, c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, min = 0x800, c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, c = b0 & 0x07;
  } else {
    return 0;
  }
  // This must come before the loop, which reads the continuation bytes without checking the end.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: a sequence of one to three bytes gives one unit, one of four bytes gives
  // two, and an invalid byte gives one.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t n = SequenceAt(utf8, i, c);
    if (n == 0) {
      // Only bytes from 0x80 up get here, since ASCII always decodes. One byte is consumed and
      // decoding resumes at the next, so E9 41 becomes U+DCE9 and then "A".
      out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(utf8[i])));
      ++i;
    } else {
      AppendUtf16(out, c);
      i += n;
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string out;
  // Only a first guess: a single unit can take up to three bytes.
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      // The low half is used up with the pair. Left in place, one in U+DC80..U+DCFF would be taken
      // for an escaped byte on the next round.
      ++i;
    } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
      out.push_back(static_cast<char>(u - kEscapeBase));  // a byte that was not UTF-8
    } else {
      AppendUtf8(out, u);  // other lone surrogates are kept as three bytes
    }
  }
  return out;
}

std::filesystem::path NativePath(std::u16string_view utf16) {
#ifdef _WIN32
  // wchar_t is a 16-bit UTF-16 unit on Windows, so units are copied one to one and unpaired
  // surrogates stay in the name.
  return std::filesystem::path(std::wstring(utf16.begin(), utf16.end()));
#else
  return std::filesystem::path(Utf8FromUtf16(utf16));
#endif
}

// Holds for ASCII only: where char is signed, a byte of 0x80 or more would be sign-extended into
// an unrelated unit.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::filesystem::path PathFromUtf8(std::string_view utf8) { return NativePath(Utf16FromUtf8(utf8)); }

std::string Utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring wide = path.wstring();
  return Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
#else
  return path.string();
#endif
}

std::string EscapeControls(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Backslashes already in the text are not escaped, so the result cannot be turned back
    // unambiguously.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      const auto c1 = static_cast<unsigned char>(utf8[++i]);  // U+0080..U+009F
      out += "\\u00";
      out += kHex[c1 >> 4];
      out += kHex[c1 & 15];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0: no overlong forms, no
// surrogates, nothing past U+10FFFF.
std::size_t ValidSequence(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Needs at least one byte, which the loop in EscapeInvalidUtf8 guarantees.
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  // C0 and C1 could only start overlong forms, so they are left out.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed ranges refuse bad values without decoding them: after E0 or F0 a lower second
    // byte would be overlong, after ED a higher one would be a surrogate, and after F4 a higher
    // one would pass U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string EscapeInvalidUtf8(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = ValidSequence(bytes);
    if (length > 0) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      const auto byte = static_cast<unsigned char>(bytes[0]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      bytes.remove_prefix(1);
    }
  }
  return out;
}

// Compares letters itself instead of calling tolower, whose result depends on the locale and which
// is undefined for negative char values.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Path separators are not considered, so "dir.v2/wood" gives "v2/wood". Unlike LowerExtension, a
// name such as ".png" gives "png".
std::string LowerNameSuffix(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : LowerAscii(std::string(name.substr(dot + 1)));
}

std::string LowerExtension(const std::filesystem::path& file) {
  // Not path::u8string(), which throws on Windows for a name with an unpaired surrogate.
  return LowerAscii(Utf8FromPath(file.extension()));
}

}  // namespace talvorin
