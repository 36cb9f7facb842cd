// The scan for element nesting that guards Assimp's recursive XML readers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sdk/substitute/loading/assimp/xml_depth.h"

namespace substitute {
namespace {

struct DepthCase {
  const char* xml;
  std::size_t depth;
};

class XmlDepth : public testing::TestWithParam<DepthCase> {};

// The limit of 100 lies far above the depth of every case, so the exact depth is compared.
TEST_P(XmlDepth, CountsElementsOnly) {
  std::istringstream in(GetParam().xml);
  EXPECT_EQ(XmlNestingDepth(in, 100), GetParam().depth) << GetParam().xml;
}

// The awkward cases are a ">" inside a quoted attribute, a third dash or bracket just before a
// comment or CDATA section closes, and elements that are never closed but still count.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDepth,
    testing::Values(DepthCase{"", 0}, DepthCase{"<a/>", 1}, DepthCase{"<?xml version=\"1.0\"?><a><b/><c><d/></c></a>", 3},
                    DepthCase{"<a><b></b><b></b></a>", 2}, DepthCase{"<a x='>' y=\"/>\"><b/></a>", 2},
                    DepthCase{"<a><!-- <b><c><d> --><b/></a>", 2}, DepthCase{"<a><!-- x ---><b/></a>", 2},
                    DepthCase{"<a><![CDATA[<b><c>]]]><b/></a>", 2}, DepthCase{"<!DOCTYPE a><a><b /></a>", 2},
                    DepthCase{"<a><b><c>", 3}));

// With 1000 open elements and a limit of 10 the answer is 11: one past the limit stands for
// anything deeper.
TEST(XmlDepth, StopsPastTheLimit) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<n>";
  std::istringstream in(deep);
  EXPECT_EQ(XmlNestingDepth(in, 10), 11u);
}

TEST(XmlDepth, LooksLikeXml) {
  EXPECT_TRUE(LooksLikeXml("<?xml"));
  // A UTF-8 byte order mark and white space may come before the first "<".
  EXPECT_TRUE(LooksLikeXml("\xEF\xBB\xBF \r\n<COLLADA"));
  EXPECT_FALSE(LooksLikeXml("glTF"));
  EXPECT_FALSE(LooksLikeXml("  "));
  EXPECT_FALSE(LooksLikeXml(""));
}

}  // namespace
}  // namespace substitute
