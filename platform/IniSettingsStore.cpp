#include "platform/IniSettingsStore.h"

#include "core/FileReplacement.h"
#include "core/OrvimError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>


namespace orvim {

namespace {
QString keyPath(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

[[noreturn]] void cannotWrite(const QString& path, const char* why) {
  throw OrvimError(ErrorNumber::SettingsWriteFailed, "cannot write " + path.toStdString() + " (" + why + ")");
}

// What QSettings makes beside a file it writes (name.XXXXXX from its atomic
// write, name.lock), left by a killed save of the file named fileName or of
// the save's own temporary fileName.XXXXXX. The temporary itself is
// replaceFile's, which removes it when stale.
bool isQSettingsLeftover(const QString& name, const QString& fileName) {
  static const QString suffix = QStringLiteral(R"(\.([A-Za-z0-9]{6}(\.[A-Za-z0-9]{6}|\.lock)|lock))");
  const QRegularExpression pattern(QRegularExpression::anchoredPattern(QRegularExpression::escape(fileName) + suffix));
  return pattern.match(name).hasMatch();
}

// Removes what QSettings left beside the file in folder, leaving alone what
// is young enough to belong to a save still running in another instance.
void removeStaleTemporaries(const QString& folder, const QString& fileName) {
  const QDateTime now = QDateTime::currentDateTime();
  const QFileInfoList candidates =
      QDir(folder).entryInfoList({fileName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& file : candidates) {
    if (!isQSettingsLeftover(file.fileName(), fileName)) continue;
    if (file.lastModified().secsTo(now) < kStaleTemporarySeconds) continue;
    QFile::remove(file.absoluteFilePath());
  }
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

std::string IniSettingsStore::refusal(const std::string& application) {
  // Only the size is looked at: QSettings reads a whole file into memory, and
  // a huge one would hold up the first paint for seconds.
  const QFileInfo file(filePath(application));
  if (file.exists() && file.size() > kMaxFileBytes) {
    return "the file " + file.filePath().toStdString() + " is larger than 1 MB and was not read";
  }
  return {};
}

std::string IniSettingsStore::read(const std::string& application, const std::string& section, const std::string& key) {
  if (!refusal(application).empty()) return {};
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
  QString path = filePath(application);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    throw OrvimError(ErrorNumber::SettingsWriteFailed, "cannot create the folder " + QFileInfo(path).absolutePath().toStdString());
  }
  // A settings file that is a link to one kept elsewhere stays a link: the
  // file it leads to is the one rewritten.
  if (const QString target = QFileInfo(path).canonicalFilePath(); !target.isEmpty()) path = target;
  const QByteArray nativePath = QFile::encodeName(path);
  const QString folder = QFileInfo(path).absolutePath();
  removeStaleTemporaries(folder, QFileInfo(path).fileName());
  // A file too large to have been read is kept: saving over it would drop
  // whatever it holds without anyone having seen it.
  if (!refusal(application).empty()) cannotWrite(path, "the file is larger than 1 MB and was not read");

  // What the old file holds goes into the new one. A damaged file gives what
  // QSettings can parse of it (the entries it gave at start-up too); the lines
  // it cannot parse never reached the program and are dropped.
  QSettings::SettingsMap kept;
  if (QFileInfo::exists(path)) {
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError) cannotWrite(path, "the file cannot be read");
    for (const QString& key : settings.allKeys()) kept.insert(key, settings.value(key));
  }

  const auto failure = replaceFile(nativePath.toStdString(), [&](const std::string& temporary) {
    QSettings settings(QFile::decodeName(QByteArray::fromStdString(temporary)), QSettings::IniFormat);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) settings.setValue(it.key(), it.value());
    for (const SettingsEntry& entry : entries) {
      settings.setValue(keyPath(entry.section, entry.key), QString::fromStdString(entry.value));
    }
    settings.sync();
    // The temporary starts empty, so any error is the write's own.
    return settings.status() == QSettings::NoError;
  });
  if (failure) cannotWrite(path, failure->c_str());
}

}  // namespace orvim
