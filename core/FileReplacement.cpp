#include "core/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvim {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoRoom = "no permission or disk full";

// The reason for a failed step, from the errno it left: a full file system
// is named as such with the folder, so the user knows where to make room.
std::string failure(const fs::path& folder) {
  const int error = errno;
  if (error == ENOSPC || error == EDQUOT) return "no space left on " + folder.string();
  return kNoRoom;
}

bool syncToDisk(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

void removeStaleTemporaries(const fs::path& folder, const std::string& fileName) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!isReplacementTemporary(entry.path().filename().string(), fileName)) continue;
    std::error_code timeError;
    const auto written = entry.last_write_time(timeError);
    if (timeError || now - written < std::chrono::seconds(kStaleTemporarySeconds)) continue;
    fs::remove(entry.path(), timeError);
  }
}

long long milliseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

long long nowInMilliseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return milliseconds(now);
}

// Puts the temporary's modification time a millisecond past notAfter when it
// is not later already (in whole milliseconds, as QFileInfo gives it).
void makeNewerThan(const std::string& temporary, long long notAfter) {
  struct stat now {};
  if (::stat(temporary.c_str(), &now) != 0 || milliseconds(now.st_mtim) > notAfter) return;
  const long long ms = notAfter + 1;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ms / 1000);
  times[1].tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  ::utimensat(AT_FDCWD, temporary.c_str(), times, 0);
}

// Removes the temporary unless it was renamed into place.
class Temporary {
public:
  explicit Temporary(std::string path) : m_path(std::move(path)) {}
  ~Temporary() {
    if (!m_path.empty()) std::remove(m_path.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  const std::string& path() const { return m_path; }
  void release() { m_path.clear(); }

private:
  std::string m_path;
};

}  // namespace

bool isReplacementTemporary(std::string_view name, std::string_view fileName) {
  if (name.size() != fileName.size() + 7 || name.substr(0, fileName.size()) != fileName) return false;
  if (name[fileName.size()] != '.') return false;
  for (const char c : name.substr(fileName.size() + 1)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::optional<std::string> replaceFile(const std::string& requested,
                                       const std::function<bool(const std::string& temporary)>& write,
                                       mode_t newFileMode) {
  std::string path = requested;
  {
    std::error_code ec;
    const fs::path target = fs::canonical(requested, ec);
    if (!ec) path = target.string();
  }
  const fs::path folder = fs::absolute(fs::path(path)).parent_path();
  const std::string fileName = fs::path(path).filename().string();
  removeStaleTemporaries(folder, fileName);

  // Whatever read the file before (the old one, or one removed before it)
  // saw a time no later than this, or the old file's own when that lies
  // ahead.
  const long long started = nowInMilliseconds();
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return failure(folder);
  ::close(fd);
  Temporary temporary(name.data());
  // errno is cleared so that a writer that fails without setting it is not
  // reported with an error left over from before.
  errno = 0;
  if (!write(temporary.path())) return failure(folder);
  if (::chmod(temporary.path().c_str(), existed ? (old.st_mode & 07777) : newFileMode) != 0) return failure(folder);
  if (!syncToDisk(temporary.path(), O_RDONLY)) return failure(folder);
  makeNewerThan(temporary.path(), existed ? std::max(started, milliseconds(old.st_mtim)) : started);
  if (std::rename(temporary.path().c_str(), path.c_str()) != 0) return failure(folder);
  temporary.release();
  // The rename reaches the disk with the folder; the replacement itself is
  // done, and a folder that cannot be synced (some file systems refuse) does
  // not undo it.
  syncToDisk(folder.string(), O_RDONLY | O_DIRECTORY);
  return std::nullopt;
}

std::optional<std::string> replaceFile(const std::string& path, std::string_view content, mode_t newFileMode) {
  return replaceFile(
      path,
      [content](const std::string& temporary) {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (file == nullptr) return false;
        const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
        return std::fclose(file) == 0 && written;
      },
      newFileMode);
}

}  // namespace orvim
