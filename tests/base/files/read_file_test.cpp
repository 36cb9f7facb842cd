// Reading files that must be regular ones: whole, from the start only, and into a buffer that is
// reused from file to file.
#include <gtest/gtest.h>

#include <string>

#include "base/files/read_file.h"
#include "test_support.h"

namespace talvorin {
namespace {

TEST(ReadFile, WholeStartAndReused) {
  test::TempDir dir;
  std::string content(100003, 'a');
  content.replace(100000, 3, "end");
  const auto longer = dir.Write("long.bin", content);
  const auto shorter = dir.Write("short.bin", "tiny");
  EXPECT_EQ(ReadRegularFile(longer), content);

  const auto start = ReadRegularFileStart(longer, 10);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->bytes, std::string(10, 'a'));
  EXPECT_EQ(start->fileSize, 100003u) << "the whole file's size, though only its start was read";

  std::string buffer;
  ASSERT_TRUE(ReadRegularFileInto(longer, buffer));
  ASSERT_TRUE(ReadRegularFileInto(shorter, buffer));
  EXPECT_EQ(buffer, "tiny") << "nothing of the longer file is left behind";

  EXPECT_FALSE(ReadRegularFileInto(dir.Path(), buffer)) << "a folder is not read";
  EXPECT_FALSE(ReadRegularFileInto(dir.Path() / "missing", buffer));
  EXPECT_FALSE(ReadRegularFile(dir.Path()).has_value());
}

}  // namespace
}  // namespace talvorin
