// New files: created afresh whatever stands at their name, and removed when a signal ends the
// console program while one is being written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "base/files/new_file.h"
#include "test_support.h"

namespace talvorin {
namespace {

std::string Text(const std::filesystem::path& file) {
  const auto bytes = test::ReadBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

TEST(NewFile, ReplacesAnEarlierFileAndALinkButNotWhatItPointsTo) {
  test::TempDir dir;
  const auto outside = dir.Write("outside.txt", "keep");
  const auto earlier = dir.Write("earlier.bin", "an earlier, longer file");
  const auto linked = dir.Path() / "linked.bin";
  std::error_code ec;
  std::filesystem::create_symlink(outside, linked, ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  for (const auto& path : {earlier, linked}) {
    NewFile file;
    ASSERT_TRUE(file.Create(path)) << path;
    std::ostream(&file) << "new";
    EXPECT_TRUE(file.Close()) << path;
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << path;
    EXPECT_EQ(Text(path), "new") << path;
  }
  EXPECT_EQ(Text(outside), "keep");
}

// Handed to the disk as it is written (every 8 MiB, and the rest at the close), a file still holds
// every byte in order: writes of odd sizes straddle the points where the writing is handed over.
TEST(NewFile, HandedOverAsWrittenItHoldsEveryByte) {
  test::TempDir dir;
  std::string expected;
  for (std::size_t i = 0; expected.size() < (std::size_t{20} << 20) + 12345; ++i) {
    expected.append(1 + i % 300007, static_cast<char>('a' + i % 26));
  }
  NewFile file;
  ASSERT_TRUE(file.Create(dir.Path() / "large.bin"));
  file.HandOverAsWritten();
  {
    std::ostream out(&file);
    for (std::size_t at = 0, i = 0; at < expected.size(); ++i) {
      const std::size_t n = std::min(expected.size() - at, 1 + i * 7919 % 1000003);
      out.write(expected.data() + at, static_cast<std::streamsize>(n));
      at += n;
    }
  }
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(Text(dir.Path() / "large.bin") == expected);
}

TEST(NewFile, AFolderInTheWayIsKept) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "folder");
  NewFile file;
  EXPECT_FALSE(file.Create(dir.Path() / "folder"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder"));
}

#ifndef _WIN32
// What the console program's SIGINT and SIGTERM handler does (the Windows program has no signals).
TEST(PendingFile, IsRemovedOnlyWhileItIsPending) {
  test::TempDir dir;
  const auto partial = dir.Write("m.talt.partial", "half");
  SetPendingFile(partial);
  RemovePendingFile();
  EXPECT_FALSE(std::filesystem::exists(partial));

  dir.Write("m.talt.partial", "half");
  SetPendingFile(partial);
  ClearPendingFile();  // renamed into place meanwhile
  RemovePendingFile();
  EXPECT_TRUE(std::filesystem::exists(partial));
}
#endif

}  // namespace
}  // namespace talvorin
