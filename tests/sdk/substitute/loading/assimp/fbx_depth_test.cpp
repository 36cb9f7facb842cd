// FBX nesting, text and binary, counted without building anything: the scan that keeps files
// deeper than Assimp's recursion survives from reaching it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sdk/substitute/loading/assimp/fbx_depth.h"

namespace substitute {
namespace {

std::string U32(std::uint32_t v) {
  std::string b(4, '\0');
  for (int k = 0; k < 4; ++k) b[k] = static_cast<char>(v >> (8 * k));
  return b;
}

// A binary file (version 7.4, 32-bit offsets) of `records` records, each inside the one before.
std::string BinaryChain(std::size_t records) {
  std::string out = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + U32(7400);
  // Sizes from the innermost out: a record of 14 bytes (header and a one-letter name), the others
  // holding the next and the record of zeros that closes their list.
  std::vector<std::size_t> size(records);
  for (std::size_t i = records; i-- > 0;) size[i] = i + 1 == records ? 14 : 14 + size[i + 1] + 13;
  std::string tail;
  for (std::size_t i = 0; i < records; ++i) {
    out += U32(static_cast<std::uint32_t>(out.size() + size[i])) + U32(0) + U32(0) + '\x01' + 'A';
    if (i + 1 < records) tail = std::string(13, '\0') + tail;
  }
  return out + tail;
}

struct DepthCase {
  const char* name;
  std::string bytes;
  std::size_t depth;
};

class FbxDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(FbxDepth, CountsNestedRecordsOnly) { EXPECT_EQ(FbxNestingDepth(GetParam().bytes, 100), GetParam().depth); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FbxDepth,
    testing::Values(DepthCase{"Flat", "; FBX 7.4.0 project file\nA: 1\nB: 2\n", 0},
                    DepthCase{"Nested", "A: {\n B: {\n }\n C: {\n  D: {}\n }\n}\n", 3},
                    DepthCase{"BracesInComments", "; {{{{\nA: {\n}\n", 1},
                    DepthCase{"BracesInStrings", "A: \"{{{{\" {\n}\n", 1},
                    DepthCase{"PastTheLimit", std::string(500, '{'), 101},
                    DepthCase{"BinaryOneRecord", BinaryChain(1), 0},
                    DepthCase{"BinaryChain", BinaryChain(40), 39},
                    DepthCase{"BinaryPastTheLimit", BinaryChain(1000), 101},
                    // Offsets past the end stop the scan where Assimp stops reading.
                    DepthCase{"BinaryBadOffset", BinaryChain(40).substr(0, 200), 0}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace substitute
