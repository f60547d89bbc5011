// Replacing a file on a file system that fills up: the reason names the
// full folder, and the old content stays.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/FileReplacement.h"
#include "tests/support/SmallTmpfs.h"

namespace orvim {
namespace {

namespace fs = std::filesystem;

using FullDisk = testsupport::SmallTmpfs;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(FullDisk, ReplacementSaysNoSpaceLeftNamingTheFolderAndKeepsTheOldFile) {
  const std::string path = folder() + "/Orvim.ini";
  ASSERT_EQ(replaceFile(path, std::string_view("old")), std::nullopt);
  const std::string tooBig(256 * 1024, 'x');
  const auto failure = replaceFile(path, tooBig);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "no space left on " + folder());
  EXPECT_EQ(read(path), "old");
  // The temporary is gone and the room it took is free again.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
  EXPECT_EQ(replaceFile(path, std::string_view("new")), std::nullopt);
  EXPECT_EQ(read(path), "new");
}

TEST_F(FullDisk, AWriterThatFailsWithoutErrnoKeepsTheGeneralReason) {
  // No error of the file system: nothing says the disk is full.
  errno = ENOSPC;
  const auto failure = replaceFile(folder() + "/f", [](const std::string&) { return false; });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "no permission or disk full");
}

}  // namespace
}  // namespace orvim
