#pragma once
// A test fixture with a 64 KiB tmpfs of its own (folder()), unmounted and
// removed after each test: a real file system that fills up. Mounting needs
// root (or CAP_SYS_ADMIN); elsewhere the test is skipped, saying why.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvim::testsupport {

class SmallTmpfs : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvim-fulldisk-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_folder = pattern;
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      const std::string why = std::strerror(errno);
      std::filesystem::remove(m_folder);
      m_folder.clear();
      GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << why << "): needs root";
    }
    m_mounted = true;
  }
  void TearDown() override {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  const std::string& folder() const { return m_folder; }

  // Fills the file system to the last byte with a file of the given name.
  void fill(const std::string& name = "filler") const {
    std::ofstream out(m_folder + "/" + name, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }

private:
  std::string m_folder;
  bool m_mounted = false;
};

}  // namespace orvim::testsupport
