// JPEG decoded a strip at a time through libjpeg: the pixels of TurboJPEG's own decoding, for
// baseline and progressive files of every subsampling; and a file whose coefficients need more
// memory than the budget is refused before libjpeg takes it.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "base/memory/memory_budget.h"
#include "sdk/substitute/images/jpeg_decode.h"
#include "sdk/substitute/images/jpeg_files.h"

namespace substitute {
namespace {

using Bytes = std::vector<unsigned char>;
using test::Jpeg;

Bytes TurboJpegPixels(const Bytes& file, int width, int height) {
  Bytes pixels(std::size_t{3} * width * height);
  tjhandle handle = tjInitDecompress();
  EXPECT_EQ(tjDecompress2(handle, file.data(), file.size(), pixels.data(), width, 0, height, TJPF_RGB,
                          TJFLAG_ACCURATEDCT),
            0);
  tjDestroy(handle);
  return pixels;
}

// The rows, and how many came at a time at most.
struct Collect final : RowSink {
  RgbImage image;
  int mostRows = 0;
  bool Begin(int width, int height) override {
    image.width = width;
    image.height = height;
    return true;
  }
  bool Rows(const unsigned char* rows, int count) override {
    mostRows = std::max(mostRows, count);
    image.pixels.insert(image.pixels.end(), rows, rows + std::size_t{3} * image.width * count);
    return true;
  }
};

TEST(JpegDecode, GivesTurboJpegsPixelsAStripAtATime) {
  struct Case {
    int width, height;
    bool progressive;
    int sampling;
    bool grey;
  };
  for (const Case& c : {Case{1, 1, false, 2, false}, Case{37, 41, false, 2, false}, Case{37, 41, true, 2, false},
                        Case{64, 48, true, 1, false}, Case{100, 33, false, 1, true}, Case{9, 250, true, 2, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.progressive ? " progressive" : "") +
                 (c.grey ? " grey" : ""));
    const Bytes file = Jpeg(c.width, c.height, c.progressive, c.sampling, c.grey);
    Collect rows;
    ASSERT_EQ(DecodeJpegRows(file, rows), ImageDecode::Decoded);
    EXPECT_EQ(rows.image.width, c.width);
    EXPECT_EQ(rows.image.height, c.height);
    EXPECT_LE(rows.mostRows, 16);
    EXPECT_EQ(rows.image.pixels, TurboJpegPixels(file, c.width, c.height));
  }
}

TEST(JpegDecode, RefusesWhatIsNoWholeJpeg) {
  const Bytes file = Jpeg(40, 40, true, 2);
  for (const std::size_t keep : {std::size_t{0}, std::size_t{2}, std::size_t{100}, file.size() - 10}) {
    Collect rows;
    EXPECT_EQ(DecodeJpegRows(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep)), rows),
              ImageDecode::NotAnImage)
        << keep;
  }
  Bytes tooWide = Jpeg(16, 16, false, 2);
  // The frame header's width, in the first SOF0 segment: 16385 pixels.
  for (std::size_t i = 0; i + 8 < tooWide.size(); ++i) {
    if (tooWide[i] == 0xFF && tooWide[i + 1] == 0xC0) {
      tooWide[i + 7] = 0x40;
      tooWide[i + 8] = 0x01;
      break;
    }
  }
  Collect rows;
  EXPECT_EQ(DecodeJpegRows(tooWide, rows), ImageDecode::TooLarge);
}

// Rows counted and dropped: nothing held beside libjpeg's own memory.
struct CountRows final : RowSink {
  int rows = 0;
  bool Begin(int, int) override { return true; }
  bool Rows(const unsigned char*, int count) override {
    rows += count;
    return true;
  }
};

// A progressive 1024² colour file holds 1.5 x 1024² coefficients of two bytes (3 MB) until its
// last scan: counted under the budget before libjpeg takes them. A baseline file needs none.
TEST(JpegDecode, CoefficientsOfAProgressiveFileAreCountedUnderTheBudget) {
  const Bytes progressive = Jpeg(1024, 1024, true, 2);
  const Bytes baseline = Jpeg(1024, 1024, false, 2);
  struct Case {
    const Bytes& file;
    std::size_t budget;
    bool decodes;
  };
  for (const Case& c : {Case{progressive, std::size_t{2} << 20, false}, Case{progressive, std::size_t{8} << 20, true},
                        Case{baseline, std::size_t{2} << 20, true}}) {
    const talvorin::MemoryBudgetScope budget(c.budget);
    CountRows rows;
    if (c.decodes) {
      EXPECT_EQ(DecodeJpegRows(c.file, rows), ImageDecode::Decoded);
      EXPECT_EQ(rows.rows, 1024);
      EXPECT_FALSE(budget.Exceeded());
    } else {
      EXPECT_THROW((void)DecodeJpegRows(c.file, rows), std::bad_alloc);
      EXPECT_EQ(rows.rows, 0) << "refused before decoding";
    }
  }
}

// The check of a JPEG written as it stands decodes it at an eighth, which for a file in several
// scans still holds all its coefficients: counted under the budget as the decoder's are, where
// TurboJPEG's check once took them unseen (1.6 GB for each 16384² file, two at once past a cap).
TEST(JpegDecode, TheCheckOfAFileInSeveralScansIsCountedUnderTheBudget) {
  const Bytes progressive = Jpeg(1024, 1024, true, 2);
  {
    const talvorin::MemoryBudgetScope budget(std::size_t{2} << 20);
    EXPECT_THROW((void)CheckJpeg(progressive), std::bad_alloc);
  }
  const talvorin::MemoryBudgetScope budget(std::size_t{8} << 20);
  EXPECT_EQ(CheckJpeg(progressive), ImageDecode::Decoded);
  EXPECT_EQ(CheckJpeg(Jpeg(1024, 1024, false, 2)), ImageDecode::Decoded);
}

}  // namespace
}  // namespace substitute
