#pragma once
// The per-user settings store, addressed by application, section and key and
// holding texts. An interface so tests can hand in their own; the real one is
// platform/IniSettingsStore over QSettings.

#include <string>
#include <utility>
#include <vector>

namespace orvim {

struct SettingsEntry {
  std::string section;
  std::string key;
  std::string value;
};

class SettingsStore {
public:
  virtual ~SettingsStore() = default;
  // The stored text, or the empty text when there is none (or it cannot be read).
  virtual std::string read(const std::string& application, const std::string& section,
                           const std::string& key) = 0;
  // Writes all entries in one go, atomically: either the stored file holds all
  // of them afterwards, or it is left as it was and OrvimError is raised with
  // a text that names the failure.
  virtual void writeAll(const std::string& application, const std::vector<SettingsEntry>& entries) = 0;
  // Why the store gives none of the application's entries (its file is not
  // one it will read), or the empty text when it gives what it holds. While
  // it is not empty, read gives the empty text for every entry.
  virtual std::string refusal(const std::string& application) {
    (void)application;
    return {};
  }
};

}  // namespace orvim
