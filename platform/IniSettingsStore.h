#pragma once
// The per-user settings store over QSettings in INI format: one file per
// application, <config folder>/<application>/<application>.ini, in the user's
// configuration folder unless another folder is given. Saves are atomic (a
// temporary file renamed over the old one), so an interrupted save never
// leaves a half-written file, and a refused save leaves the old file intact.

#include "platform/core/SettingsStore.h"

#include <QString>

namespace orvim {

class IniSettingsStore : public SettingsStore {
public:
  // An empty folder means the user's configuration folder.
  explicit IniSettingsStore(QString configFolder = QString());

  std::string read(const std::string& application, const std::string& section, const std::string& key) override;
  void writeAll(const std::string& application, const std::vector<SettingsEntry>& entries) override;

  QString filePath(const std::string& application) const;

private:
  QString m_configFolder;
};

}  // namespace orvim
