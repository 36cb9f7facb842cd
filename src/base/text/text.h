// UTF-16 text as the exporter holds names and paths, and its way to the file system and the C API.
//
// POSIX file names are bytes, not always UTF-8. Bytes that are not valid UTF-8 become the lone
// surrogates U+DC80..U+DCFF and turn back into the same bytes, so every path survives the trip.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvorin {

std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

// The file-system path for UTF-16 text: wide on Windows, the bytes above on POSIX.
std::filesystem::path NativePath(std::u16string_view utf16);

// The file-system path for UTF-8 text, the same way through UTF-16.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// A path's text as UTF-8 (on POSIX its bytes as they are), for messages.
std::string Utf8FromPath(const std::filesystem::path& path);

// ASCII letters in lower case; other bytes as they are.
std::string LowerAscii(std::string text);

// The file name's extension with its dot, in lower case ("" when it has none).
std::string LowerExtension(const std::filesystem::path& file);

// What follows a name's last dot, in lower case and without the dot ("" when it has none): the type
// of an image named inside a model, by the same rule on every system ("C:\x\wood.JPG" is "jpg").
std::string LowerNameSuffix(std::string_view name);

// ASCII text as UTF-16 (messages, fixed names).
std::u16string Widen(std::string_view ascii);

// UTF-8 text made safe for a terminal line: control characters (C0, DEL and the C1 range, which
// terminals take as commands) become \xNN or \u00NN, so a name from a model can neither start a
// line of its own nor recolour the terminal. Everything else stays as it is.
std::string EscapeControls(std::string_view utf8);

// Text that may hold bytes that are not UTF-8 (a POSIX file name, say) made valid UTF-8: each such
// byte becomes \xNN, so that two names that differ only there stay apart (a JSON writer would
// replace them all by the same character). Valid text stays as it is.
std::string EscapeInvalidUtf8(std::string_view bytes);

}  // namespace talvorin
