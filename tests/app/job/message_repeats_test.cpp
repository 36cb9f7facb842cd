// A message that comes again is kept once and counted: by its caption, text and details together.
#include <gtest/gtest.h>

#include "app/job/message_repeats.h"

namespace talvorin {
namespace {

TEST(MessageRepeats, EachMessageOnceWithHowManyTimesItCame) {
  const Message limit{u"This model exceeds the 200 000 polygon limit and can not be imported.", u"TALVORIN Import", kErrorBoxStyle, {}, {}};
  Message otherDetails = limit;
  otherDetails.details = {"a reason"};
  Message otherCaption = limit;
  otherCaption.caption = u"SketchUp Import";
  MessageRepeats repeats;
  EXPECT_TRUE(repeats.FirstTime(limit));
  for (int k = 0; k < 999; ++k) EXPECT_FALSE(repeats.FirstTime(limit));
  EXPECT_TRUE(repeats.FirstTime(otherDetails));
  EXPECT_TRUE(repeats.FirstTime(otherCaption));
  ASSERT_EQ(repeats.Messages().size(), 3u);
  EXPECT_EQ(repeats.Counts(), (std::vector<std::size_t>{1000, 1, 1}));
  EXPECT_EQ(MessageRepeats::Repeated(limit, 1000),
            u"This model exceeds the 200 000 polygon limit and can not be imported. (1000 times in all)");
}

}  // namespace
}  // namespace talvorin
