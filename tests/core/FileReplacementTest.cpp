// Replacing a file on a file system that fills up: the reason names the
// full folder, and the old content stays.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/FileReplacement.h"

namespace orvim {
namespace {

namespace fs = std::filesystem;

// A 64 KiB tmpfs of its own, unmounted and removed at the end. Mounting
// needs root (or CAP_SYS_ADMIN): elsewhere the tests are skipped.
class FullDisk : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvim-fulldisk-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_folder = pattern;
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      const std::string why = std::strerror(errno);
      fs::remove(m_folder);
      m_folder.clear();
      GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << why << "): needs root";
    }
    m_mounted = true;
  }
  void TearDown() override {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    if (!m_folder.empty()) fs::remove_all(m_folder);
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string m_folder;
  bool m_mounted = false;
};

TEST_F(FullDisk, ReplacementSaysNoSpaceLeftNamingTheFolderAndKeepsTheOldFile) {
  const std::string path = m_folder + "/Orvim.ini";
  ASSERT_EQ(replaceFile(path, std::string_view("old")), std::nullopt);
  const std::string tooBig(256 * 1024, 'x');
  const auto failure = replaceFile(path, tooBig);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "no space left on " + m_folder);
  EXPECT_EQ(read(path), "old");
  // The temporary is gone and the room it took is free again.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
  EXPECT_EQ(replaceFile(path, std::string_view("new")), std::nullopt);
  EXPECT_EQ(read(path), "new");
}

TEST_F(FullDisk, AWriterThatFailsWithoutErrnoKeepsTheGeneralReason) {
  // No error of the file system: nothing says the disk is full.
  errno = ENOSPC;
  const auto failure = replaceFile(m_folder + "/f", [](const std::string&) { return false; });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "no permission or disk full");
}

}  // namespace
}  // namespace orvim
