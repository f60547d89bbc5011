#pragma once
// Replacing a file's whole content so that at every instant the file holds
// either the old content or the new one, never a half-written or empty
// file, also when the program is killed or the disk fills midway:
//
// - the new content goes into a temporary of the same folder
//   (<name>.XXXXXX), which is synced to disk and renamed over the file; the
//   folder is synced after the rename;
// - the file keeps its permission bits (a new file gets newFileMode);
// - a file that is a symbolic link stays a link: the file it leads to is the
//   one replaced;
// - a failed replacement removes its temporary and leaves the file as it
//   was; temporaries a killed replacement left are removed by the next one
//   once they are a minute old (younger ones may belong to a replacement
//   still running in another process);
// - the new file's modification time is at least a millisecond later than
//   the old file's and than the moment the replacement began, so that a
//   reader judging a change by size and time in milliseconds (QSettings'
//   cache of the files it read does) sees the new content, also when a
//   replacement of the same size follows a read within a millisecond.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvim {

// A temporary this much older than the replacement in hand belongs to no
// replacement still running.
inline constexpr int kStaleTemporarySeconds = 60;
// What a new file gets: what the user's other files get.
inline constexpr mode_t kNewFileMode = 0644;

// write fills the temporary, given by its path (it exists, empty); it
// returns false when it could not (leaving errno as the failing call set
// it). The result is the reason for a failure ("no space left on FOLDER"
// when the file system is full, else "no permission or disk full"), or
// nothing when the file was replaced.
std::optional<std::string> replaceFile(const std::string& path,
                                       const std::function<bool(const std::string& temporary)>& write,
                                       mode_t newFileMode = kNewFileMode);
std::optional<std::string> replaceFile(const std::string& path, std::string_view content,
                                       mode_t newFileMode = kNewFileMode);

// Whether name is the name of one of replaceFile's temporaries of fileName.
bool isReplacementTemporary(std::string_view name, std::string_view fileName);

}  // namespace orvim
