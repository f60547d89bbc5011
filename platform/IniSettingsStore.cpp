#include "platform/IniSettingsStore.h"

#include "core/OrvimError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace orvim {

namespace {
// A new file gets what the user's other configuration files get.
constexpr mode_t kNewFileMode = 0644;

QString keyPath(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

[[noreturn]] void cannotWrite(const QString& path, const char* why) {
  throw OrvimError(ErrorNumber::SettingsWriteFailed, "cannot write " + path.toStdString() + " (" + why + ")");
}

// Temporaries of an interrupted save of the file named fileName: the save's
// own fileName.XXXXXX, and what QSettings makes beside a file it writes
// (name.XXXXXX from its atomic write, name.lock), for both names.
bool isOurTemporary(const QString& name, const QString& fileName) {
  static const QString suffix = QStringLiteral(R"(\.([A-Za-z0-9]{6}(\.[A-Za-z0-9]{6}|\.lock)?|lock))");
  const QRegularExpression pattern(QRegularExpression::anchoredPattern(QRegularExpression::escape(fileName) + suffix));
  return pattern.match(name).hasMatch();
}

// Removes the temporaries a killed save left in folder, leaving alone those
// young enough to belong to a save still running in another instance.
void removeStaleTemporaries(const QString& folder, const QString& fileName) {
  const QDateTime now = QDateTime::currentDateTime();
  const QFileInfoList candidates =
      QDir(folder).entryInfoList({fileName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& file : candidates) {
    if (!isOurTemporary(file.fileName(), fileName)) continue;
    if (file.lastModified().secsTo(now) < IniSettingsStore::kStaleTemporarySeconds) continue;
    QFile::remove(file.absoluteFilePath());
  }
}

// Flushes a file's (or a folder's) contents to the disk.
bool syncToDisk(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
  explicit TemporaryFile(QString path) : m_path(std::move(path)) {}
  ~TemporaryFile() {
    if (!m_path.isEmpty()) QFile::remove(m_path);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const QString& path() const { return m_path; }
  void release() { m_path.clear(); }

private:
  QString m_path;
};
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
  struct stat old {};
  const bool existed = ::stat(nativePath.constData(), &old) == 0;
  QSettings::SettingsMap kept;
  if (existed) {
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError) cannotWrite(path, "the file cannot be read");
    for (const QString& key : settings.allKeys()) kept.insert(key, settings.value(key));
  }

  QByteArray temporaryName = nativePath + ".XXXXXX";
  const int fd = ::mkstemp(temporaryName.data());
  if (fd < 0) cannotWrite(path, "no permission or disk full");
  ::close(fd);
  TemporaryFile temporary(QFile::decodeName(temporaryName));
  {
    QSettings settings(temporary.path(), QSettings::IniFormat);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) settings.setValue(it.key(), it.value());
    for (const SettingsEntry& entry : entries) {
      settings.setValue(keyPath(entry.section, entry.key), QString::fromStdString(entry.value));
    }
    settings.sync();
    // The temporary starts empty, so any error is the write's own.
    if (settings.status() != QSettings::NoError) cannotWrite(path, "no permission or disk full");
  }
  if (::chmod(temporaryName.constData(), existed ? (old.st_mode & 07777) : kNewFileMode) != 0) {
    cannotWrite(path, "no permission or disk full");
  }
  if (!syncToDisk(temporary.path(), O_RDONLY)) cannotWrite(path, "no permission or disk full");
  if (std::rename(temporaryName.constData(), nativePath.constData()) != 0) {
    cannotWrite(path, "no permission or disk full");
  }
  temporary.release();
  // The rename reaches the disk with the folder; the save itself is done, and
  // a folder that cannot be synced (some file systems refuse) does not undo it.
  syncToDisk(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace orvim
