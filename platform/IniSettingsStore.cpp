#include "platform/IniSettingsStore.h"

#include "platform/core/OrvimError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace orvim {

namespace {
constexpr int kSettingsWriteFailed = 4001;

QString keyPath(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}
}  // namespace

IniSettingsStore::IniSettingsStore(QString configFolder) : m_configFolder(std::move(configFolder)) {
  if (m_configFolder.isEmpty()) {
    m_configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  }
}

QString IniSettingsStore::filePath(const std::string& application) const {
  const QString app = QString::fromStdString(application);
  return m_configFolder + QLatin1Char('/') + app + QLatin1Char('/') + app + QStringLiteral(".ini");
}

std::string IniSettingsStore::read(const std::string& application, const std::string& section, const std::string& key) {
  const QSettings settings(filePath(application), QSettings::IniFormat);
  const QVariant value = settings.value(keyPath(section, key));
  // A text with a comma reads back as a list, and "@Variant(...)" junk as
  // some other type: give the text as written, or nothing.
  switch (value.typeId()) {
    case QMetaType::QString: return value.toString().toStdString();
    case QMetaType::QStringList: return value.toStringList().join(QLatin1Char(',')).toStdString();
    default: return value.canConvert<QString>() ? value.toString().toStdString() : std::string();
  }
}

void IniSettingsStore::writeAll(const std::string& application, const std::vector<SettingsEntry>& entries) {
  const QString path = filePath(application);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    throw OrvimError(kSettingsWriteFailed, "cannot create the folder " + QFileInfo(path).absolutePath().toStdString());
  }
  QSettings settings(path, QSettings::IniFormat);
  settings.setAtomicSyncRequired(true);
  for (const SettingsEntry& entry : entries) {
    settings.setValue(keyPath(entry.section, entry.key), QString::fromStdString(entry.value));
  }
  settings.sync();
  switch (settings.status()) {
    case QSettings::NoError: return;
    case QSettings::AccessError:
      throw OrvimError(kSettingsWriteFailed, "cannot write " + path.toStdString() + " (no permission or disk full)");
    case QSettings::FormatError:
      throw OrvimError(kSettingsWriteFailed, "cannot write " + path.toStdString() + " (the file is not valid)");
  }
}

}  // namespace orvim
