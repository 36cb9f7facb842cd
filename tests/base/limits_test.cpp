// The limits page of the docs states every limit of base/limits.h: a limit changed in the code and
// not on that page (or the other way round) fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/limits.h"
#include "test_paths.h"

namespace talvorin {
namespace {

// 50000 as "50 000", the way the docs write numbers.
std::string Spaced(unsigned long long n) {
  // Spaces go in from the right, so an insertion never shifts the places still to come: 1234567
  // gets one at 4, then at 1, giving "1 234 567". The signed index can drop below zero to end the
  // loop, and stopping at 0 keeps a space from leading "500".
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), " ");
  return digits;
}

// Each phrase is built from the constants and must occur word for word, so rewording a sentence of
// the page fails here just as a changed number does.
TEST(Limits, TheLimitsPageStatesEachOne) {
  std::ifstream file(std::filesystem::path(test::paths::kExamples) / ".." / "docs" / "limits.md");
  ASSERT_TRUE(file) << "docs/limits.md not found";
  std::ostringstream text;
  text << file.rdbuf();
  // The page's lines wrap: compare with its words joined by single spaces.
  std::string page;
  // A newline counts as a space, and a space after a space is dropped: "a\n  b" becomes "a b".
  for (const char c : text.str()) {
    const char d = c == '\n' ? ' ' : c;
    if (!(d == ' ' && !page.empty() && page.back() == ' ')) page += d;
  }
  // The memory multiplier indexes this table, so it must stay within 0 to 9.
  const char* const kSmall[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  using namespace limits;
  const std::string side = Spaced(static_cast<unsigned long long>(kMaxImageSide));
  // Shifts and divisions drop remainders: a stack of 1.5 MB would be looked up as "1 MB". The side
  // is widened to 64 bits before it is squared, which keeps the product from overflowing an int.
  for (const std::string& stated : {
           "past " + Spaced(kPolygonWarning) + " a warning",
           "past " + Spaced(kPolygonLimit) + " the faces of every later collection are left out",
           "at most " + std::to_string(kWalkBudget / 1'000'000) + " million collections",
           std::to_string(kMemoryBudgetFloorMB) + " MB of memory plus " + kSmall[kMemoryBudgetBytesPerInputByte] +
               " times the input file's size",
           "a thread with a " + std::to_string(kLoaderStackBytes >> 20) + " MB stack",
           "nest more than " + Spaced(kMaxNestingDepth) + " levels deep",
           "glTF JSON that nests more than " + Spaced(kMaxGltfJsonDepth) + " levels deep",
           "data nest more than " + std::to_string(kMaxGltfExtrasDepth) + " levels deep",
           "more than " + side + " pixels wide or high",
           "an image file over " + std::to_string(kMaxImageFileBytes >> 30) + " GB",
           std::to_string(kPixelFloor / (static_cast<std::uint64_t>(kMaxImageSide) * kMaxImageSide)) + " x " + side +
               "² pixels plus " + std::to_string(kPixelsPerImageByte) + " pixels per byte",
           "at most " + std::to_string(kTextureSearchDepth) + " folders deep and " + Spaced(kTextureSearchEntries) +
               " entries",
           "for model files at most " + std::to_string(kModelSearchDepth) + " folders deep",
           std::to_string(kReaderCpuSeconds) + " seconds of processor time and " + std::to_string(kReaderWallSeconds) +
               " seconds on the clock",
       }) {
    // EXPECT lets the loop go on, so one run lists every missing phrase.
    EXPECT_NE(page.find(stated), std::string::npos) << "docs/limits.md does not say: " << stated;
  }
}

}  // namespace
}  // namespace talvorin
