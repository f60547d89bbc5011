#pragma once
// Putting a new model folder in place of the old one so that at every
// instant the destination holds one complete model: the new folder is made
// beside the destination (one file system), filled and synced, then takes
// the destination's name in one step.

#include <filesystem>
#include <optional>
#include <string>

namespace orvim {

// The tests stop the program at a named point of putting the model in place
// (ORVIM_TRAINING_KILL_AT), as a kill at that moment would.
void trainingKillPoint(const char* name);

// fsync of a file or folder by its path; false when it cannot be opened or
// synced.
bool syncPath(const std::string& path);

// An exclusive lock on a folder (flock on the folder itself, so no file
// is added to it), held while the object lives and released by the system
// when the process ends however it ends.
class FolderLock {
public:
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // False when another process holds the folder (or it cannot be opened).
  bool held() const { return m_fd >= 0; }

private:
  int m_fd = -1;
};

// Removes the work folders in folder whose names begin with prefix that no
// running process holds (a FolderLock) and that were last written over an
// hour ago: what killed adaptations left. A younger one may belong to a run
// that has not locked it yet, or to a program of an earlier version, which
// does not lock its work folder at all.
inline constexpr int kStaleWorkFolderSeconds = 3600;
void removeStaleWorkFolders(const std::filesystem::path& folder, const std::string& prefix);

// Removes the folders beside model that an interrupted adaptation or
// removal left (model.new-*, model.old-*, model.removed-*). Only for the
// holder of the FolderLock of model's parent folder, which every adaptation
// into it holds: another run's folders are never its leftovers.
void removeModelLeftovers(const std::filesystem::path& model);

// A new empty folder beside model (model.new-XXXXXX), readable like the
// other model folders; nothing when it cannot be made.
std::optional<std::filesystem::path> makeNewModelFolder(const std::filesystem::path& model);

// Gives newDir the name out: exchanged with an old model (which is then
// removed), or renamed when there is none. newDir is cleared once it no
// longer holds the new model. Returns the reason when it cannot; out is then
// as it was.
std::optional<std::string> putModelInPlace(std::filesystem::path& newDir, const std::filesystem::path& out);

}  // namespace orvim
