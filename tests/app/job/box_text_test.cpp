// What a message box shows: the text and its list, every line broken to fit the screen's width
// and the whole cut to a screenful, however long the names a model gives.
#include <gtest/gtest.h>

#include <string>

#include "app/job/box_text.h"

namespace talvorin {
namespace {

struct BoxCase {
  const char* label;
  std::u16string text;
  std::u16string list;
  std::u16string shown;
};

class BoxTextFits : public testing::TestWithParam<BoxCase> {};

TEST_P(BoxTextFits, AsTheScreenHoldsIt) {
  const Message message{GetParam().text, u"TALVORIN Import", kErrorBoxStyle, {}, GetParam().list};
  EXPECT_EQ(BoxText(message), GetParam().shown);
}

const std::u16string k100(100, u'a');
const std::u16string k250 = std::u16string(100, u'b') + std::u16string(100, u'c') + std::u16string(50, u'd');
// A surrogate pair whose first half would end a piece: the pair goes to the next piece whole.
const std::u16string kPairAtCut = std::u16string(99, u'e') + u"\U0001F600" + u"f";

std::u16string Lines(std::size_t n) {
  std::u16string lines;
  for (std::size_t k = 0; k < n; ++k) lines += (k ? u"\n" : u"") + std::u16string(1, static_cast<char16_t>(u'A' + k % 26));
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxTextFits,
    testing::Values(BoxCase{"ShortTextAsItStands", u"The model has no faces to convert.", u"",
                            u"The model has no faces to convert."},
                    BoxCase{"TheListBelowABlankLine", u"Some textures could not be written to: images", u"\"a\": x.png: not found",
                            u"Some textures could not be written to: images\n\n\"a\": x.png: not found"},
                    BoxCase{"ALineOfTheWidthStays", k100, u"", k100},
                    BoxCase{"ALongerLineIsBroken", k250, u"",
                            std::u16string(100, u'b') + u"\n" + std::u16string(100, u'c') + u"\n" + std::u16string(50, u'd')},
                    BoxCase{"NoSurrogatePairIsSplit", kPairAtCut, u"", std::u16string(99, u'e') + u"\n\U0001F600f"},
                    BoxCase{"AScreenfulOfLines", Lines(24), u"", Lines(24)},
                    BoxCase{"MoreLinesAreCut", Lines(30), u"", Lines(24) + u"\n\u2026"}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.label); });

// A material's name of twenty million letters: the box holds a screenful of it.
TEST(BoxText, ANameWithoutEndGivesAScreenful) {
  const Message message{u"Some textures could not be written to: images", u"TALVORIN Import", kErrorBoxStyle, {},
                        u"\"" + std::u16string(20000000, u'n') + u"\": x.png: not found"};
  const std::u16string shown = BoxText(message);
  EXPECT_LE(shown.size(), kBoxLines * (kBoxLineLength + 1) + 2);
  EXPECT_TRUE(shown.ends_with(u"\n\u2026"));
}

}  // namespace
}  // namespace talvorin
