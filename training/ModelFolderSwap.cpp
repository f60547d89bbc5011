/*
 * Swaps a finished model folder into place by rename and clears away what interrupted runs left
 * behind. A run holds the FolderLock of the parent folder, calls removeModelLeftovers, fills the
 * folder from makeNewModelFolder and hands it to putModelInPlace. Cleaning is best effort: its
 * errors are dropped, and a folder that stays behind is left for a later run to remove.
 */
#include "training/ModelFolderSwap.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvim {

namespace fs = std::filesystem;

void trainingKillPoint(const char* name) {
  const QByteArray at = qgetenv("ORVIM_TRAINING_KILL_AT");
  if (!at.isEmpty() && at == name) {
    // SIGKILL ends the process without flushing, so buffered output would be lost.
    std::fflush(nullptr);
    std::raise(SIGKILL);
  }
}

bool syncPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

FolderLock::FolderLock(const fs::path& folder) {
  // Close-on-exec keeps child programs from inheriting the descriptor, which would hold the lock
  // after this process had ended.
  m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // LOCK_NB makes a folder held elsewhere fail at once instead of blocking; m_fd then returns to
  // -1, which held() reports.
  if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

FolderLock::~FolderLock() {
  if (m_fd >= 0) ::close(m_fd);
}

void removeStaleWorkFolders(const fs::path& folder, const std::string& prefix) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0 || !entry.is_directory(ec)) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(entry.path(), timeError);
    // A folder whose time cannot be read is kept, and so is one dated in the future, whose age
    // comes out negative.
    if (timeError || now - written < std::chrono::seconds(kStaleWorkFolderSeconds)) continue;
    // The lock is held through the removal, so no other run can take the folder halfway.
    const FolderLock lock(entry.path());
    if (lock.held()) fs::remove_all(entry.path(), ec);
  }
}

void removeModelLeftovers(const fs::path& model) {
  std::error_code ec;
  // For a model named "user" the prefix is "user.", so "user.new-Ab12Cd" is removed while
  // "user2.new-Ab12Cd" and "user.bak" stay.
  const std::string prefix = model.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(model.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    if (rest.rfind("new-", 0) == 0 || rest.rfind("old-", 0) == 0 || rest.rfind("removed-", 0) == 0) {
      fs::remove_all(entry.path(), ec);
    }
  }
}

std::optional<fs::path> makeNewModelFolder(const fs::path& model) {
  const std::string pattern = model.string() + ".new-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
  const fs::path made = name.data();
  // mkdtemp makes it private; a model folder is readable like the others.
  std::error_code ec;
  fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, ec);
  return made;
}

std::optional<std::string> putModelInPlace(fs::path& newDir, const fs::path& out) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link at out still counts as something to
  // replace.
  const bool old = fs::exists(fs::symlink_status(out, ec));
  if (!old) {
    if (std::rename(newDir.c_str(), out.c_str()) != 0) return std::strerror(errno);
    newDir.clear();
  } else if (::renameat2(AT_FDCWD, newDir.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) == 0) {
    // newDir now holds the old model.
    trainingKillPoint("exchanged");
    // A kill before this ends leaves the old model under a .new- name, which removeModelLeftovers
    // clears.
    fs::remove_all(newDir, ec);
    newDir.clear();
  } else {
    // A file system without the exchange: the old model is renamed away
    // first, leaving an instant without a model (the standard one is used
    // then).
    const fs::path away = out.string() + ".old-" + std::to_string(::getpid());
    fs::remove_all(away, ec);
    if (std::rename(out.c_str(), away.c_str()) != 0 || std::rename(newDir.c_str(), out.c_str()) != 0) {
      // The reason is saved first because the rename back may overwrite errno. If the first rename
      // was the one that failed, away does not exist and the rename back does nothing.
      const std::string why = std::strerror(errno);
      std::rename(away.c_str(), out.c_str());
      return why;
    }
    newDir.clear();
    fs::remove_all(away, ec);
  }
  // The renames are entries in the parent folder, so that folder is synced to make them last
  // through a power cut.
  syncPath(out.parent_path().string());
  return std::nullopt;
}

}  // namespace orvim
