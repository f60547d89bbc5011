#pragma once
// The per-user settings store over QSettings in INI format: one file per
// application, <config folder>/<application>/<application>.ini, in the user's
// configuration folder unless another folder is given.
//
// A save rewrites the whole file: the entries of the old file that QSettings
// can parse, with the new ones over them, replace it by replaceFile (a
// temporary of the same folder synced and renamed over it, mode and link
// kept). An interrupted save thus leaves the old file or the new one, never a
// half-written or empty one, and a refused save leaves the old file byte for
// byte. Temporaries left by an interrupted save are removed by the next save
// once they are a minute old. A read after a save gives what was saved, also
// in the process that saved (QSettings keeps files it read in memory and
// reads them again only when their size or time changed).
//
// A file beyond kMaxFileBytes is no settings file of ours: it is never read
// (every entry reads as empty, refusal() says why) and never overwritten.

#include "core/FileReplacement.h"
#include "core/SettingsStore.h"

#include <QString>

namespace orvim {

class IniSettingsStore : public SettingsStore {
public:
  // The real file holds a few hundred bytes.
  static constexpr qint64 kMaxFileBytes = 1024 * 1024;
  // A temporary this much older than the save in hand belongs to no save
  // still running.
  static constexpr int kStaleTemporarySeconds = ::orvim::kStaleTemporarySeconds;

  // An empty folder means the user's configuration folder.
  explicit IniSettingsStore(QString configFolder = QString());

  std::string read(const std::string& application, const std::string& section, const std::string& key) override;
  void writeAll(const std::string& application, const std::vector<SettingsEntry>& entries) override;
  std::string refusal(const std::string& application) override;

  QString filePath(const std::string& application) const;

private:
  QString m_configFolder;
};

}  // namespace orvim
