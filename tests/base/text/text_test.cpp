// UTF-8 <-> UTF-16: valid text converts exactly; bytes that are not UTF-8 become lone surrogates
// U+DC80..U+DCFF and turn back into the same bytes, so any file name survives the round trip.
#include <gtest/gtest.h>

#include <string>

#include "base/text/text.h"

namespace talvorin {
namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf8RoundTrip : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RoundTrip, ConvertsAndComesBackUnchanged) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
  EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(c.utf8)), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8RoundTrip,
    testing::Values(
        Utf8Case{"Ascii", "House.skp", u"House.skp"},
        Utf8Case{"TwoBytes", "Caf\xC3\xA9", u"Caf\u00E9"},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
        Utf8Case{"FourBytesBecomeASurrogatePair", "\xF0\x9F\x8F\xA0", u"\xD83C\xDFE0"},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        Utf8Case{"StrayContinuationByte", "a\x80z", u"a\xDC80z"},
        Utf8Case{"Latin1Byte", "Caf\xE9", u"Caf\xDCE9"},
        Utf8Case{"OverlongSlash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        Utf8Case{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        Utf8Case{"TruncatedSequenceAtTheEnd", "ab\xE2\x82", u"ab\xDCE2\xDC82"},
        Utf8Case{"TruncatedSequenceBeforeAscii", "\xE2\x82x", u"\xDCE2\xDC82x"},
        Utf8Case{"ByteFF", "\xFF", u"\xDCFF"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8FromUtf16, UnpairedSurrogatesOutsideTheEscapesBecomeThreeByteSequences) {
  // Only U+DC80..U+DCFF stand for bytes; any other lone surrogate is written as WTF-8 does.
  EXPECT_EQ(Utf8FromUtf16(u"\xD800"), "\xED\xA0\x80");
  EXPECT_EQ(Utf8FromUtf16(u"\xDC00"), "\xED\xB0\x80");
}

TEST(PathFromUtf8, KeepsAnyFileNameAndReadsBack) {
  for (const std::string name : {"Caf\xC3\xA9.dae", "Caf\xE9.dae", "plain.json"}) {
    EXPECT_EQ(Utf8FromPath(PathFromUtf8(name)), name);
  }
}

// Names from a model reach the terminal: control characters come out as visible escapes, so a
// name can neither forge a line nor send the terminal commands. Other text is untouched.
TEST(EscapeControls, ControlCharactersBecomeVisibleEscapes) {
  struct Case {
    std::string text, printed;
  };
  for (const Case& c : {Case{"plain name \xC3\xA9 \xE4\xB8\xAD", "plain name \xC3\xA9 \xE4\xB8\xAD"},
                        Case{"a\nTALVORIN Import: forged", "a\\x0ATALVORIN Import: forged"},
                        Case{"\x1B[31mred\r", "\\x1B[31mred\\x0D"},
                        Case{std::string("nul\0x", 5), "nul\\x00x"},
                        Case{"del\x7F\t", "del\\x7F\\x09"},
                        Case{"csi\xC2\x9B" "31m \xC2\xA0", "csi\\u009B31m \xC2\xA0"}}) {
    EXPECT_EQ(EscapeControls(c.text), c.printed);
  }
}

// Bytes that are not UTF-8 become \xNN, each byte on its own; valid text, four-byte characters
// included, stays as it is. Overlong forms, surrogates and what lies past U+10FFFF are not UTF-8.
TEST(EscapeInvalidUtf8, KeepsNamesThatDifferInInvalidBytesApart) {
  struct Case {
    std::string bytes, valid;
  };
  for (const Case& c : {Case{"caf\xC3\xA9 \xF0\x9F\x99\x82", "caf\xC3\xA9 \xF0\x9F\x99\x82"},
                        Case{"m\xFF.json", "m\\xFF.json"},
                        Case{"m\xFE.json", "m\\xFE.json"},
                        Case{"cut \xC3", "cut \\xC3"},
                        Case{"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
                        Case{"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
                        Case{"past \xF4\x90\x80\x80", "past \\xF4\\x90\\x80\\x80"},
                        Case{"lone \x80 continuation", "lone \\x80 continuation"}}) {
    EXPECT_EQ(EscapeInvalidUtf8(c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace talvorin
