/*
 * Keeps the takes of one folder in memory, one slot per phrase plus the rows for unknown phrases,
 * and mirrors them to the list on disk. The constructor fills the slots from the list; saveTake()
 * then works under a lock file, writing the WAV, merging the list from disk, setting its own slot
 * and rewriting the list. Index arguments are used unchecked, so callers must stay within 0 and
 * phraseCount() - 1.
 */
#include "training/window/TakeStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cstdio>

#include "core/OrvimError.h"
#include "speech/WavFile.h"

namespace orvim {

namespace {

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
  throw OrvimError(static_cast<int>(ErrorNumber::PermissionDenied), QStringLiteral("The take could not be saved to %1: %2").arg(path, why).toStdString());
}

}  // namespace

void writeWavAtomically(const QString& path, const std::vector<std::int16_t>& samples) {
  if (const auto failure = writeMono16kWav(path.toStdString(), samples)) {
    cannotWrite(path, QString::fromStdString(*failure));
  }
}

TakeStore::TakeStore(QString folder, std::vector<std::string> phrases)
    : m_folder(std::move(folder)), m_phrases(std::move(phrases)), m_byPhrase(m_phrases.size()) {
  // A folder without a list is a fresh start: the slots are there, one per phrase, and all are
  // empty.
  if (!QFileInfo::exists(m_folder + QLatin1Char('/') + QString::fromLatin1(kTakesFileName))) return;
  for (Take& take : readTakes(m_folder.toStdString())) {
    if (!QFileInfo::exists(m_folder + QLatin1Char('/') + QString::fromStdString(take.wav))) continue;
    const auto found = std::find(m_phrases.begin(), m_phrases.end(), take.phrase);
    if (found == m_phrases.end()) {
      m_others.push_back(std::move(take));
      continue;
    }
    // A phrase read twice (a list written by hand): the later row wins.
    m_byPhrase[static_cast<std::size_t>(found - m_phrases.begin())] = std::move(take);
  }
}

bool TakeStore::hasTake(int index) const { return m_byPhrase[static_cast<std::size_t>(index)].has_value(); }

int TakeStore::takeCount() const {
  return static_cast<int>(std::count_if(m_byPhrase.begin(), m_byPhrase.end(), [](const auto& t) { return t.has_value(); }));
}

// With takes for phrases 0, 1 and 3 of five the answer is 2. An empty phrase list gives 0, not -1.
int TakeStore::firstWithoutTake() const {
  for (int i = 0; i < phraseCount(); ++i) {
    if (!hasTake(i)) return i;
  }
  return std::max(0, phraseCount() - 1);
}

std::optional<QString> TakeStore::takePath(int index) const {
  const auto& take = m_byPhrase[static_cast<std::size_t>(index)];
  if (!take) return std::nullopt;
  return m_folder + QLatin1Char('/') + QString::fromStdString(take->wav);
}

std::string TakeStore::wavName(int index) {
  char name[32];
  // Two digits are a minimum, not a limit: index 0 gives take-01.wav and index 99 gives
  // take-100.wav.
  std::snprintf(name, sizeof name, "take-%02d.wav", index + 1);
  return name;
}

void TakeStore::saveTake(int index, const std::vector<std::int16_t>& samples) {
  if (!QDir().mkpath(m_folder)) cannotWrite(m_folder, QStringLiteral("the folder cannot be created"));
  // Another training window may keep takes in the same folder: one saves at
  // a time, and each merges what the other listed meanwhile before writing
  // the list, so that neither drops the other's takes.
  QLockFile lock(m_folder + QStringLiteral("/.takes.lock"));
  // Waits up to ten seconds for the other holder. The lock is released when it goes out of scope,
  // also when a later step throws.
  if (!lock.tryLock(10000)) {
    cannotWrite(m_folder, QStringLiteral("another training window is saving a take there; try again"));
  }
  const std::string wav = wavName(index);
  writeWavAtomically(m_folder + QLatin1Char('/') + QString::fromStdString(wav), samples);
  // The merge must come before this take's slot is set, or an older row on disk for the same
  // phrase would replace it. The WAV is written earlier still, so a list never names a new file
  // that is not there yet.
  mergeListOnDisk();
  m_byPhrase[static_cast<std::size_t>(index)] = Take{wav, phrase(index)};
  writeList();
}

void TakeStore::mergeListOnDisk() {
  if (!QFileInfo::exists(m_folder + QLatin1Char('/') + QString::fromLatin1(kTakesFileName))) return;
  std::vector<Take> others;
  for (Take& take : readTakes(m_folder.toStdString())) {
    if (!QFileInfo::exists(m_folder + QLatin1Char('/') + QString::fromStdString(take.wav))) continue;
    const auto found = std::find(m_phrases.begin(), m_phrases.end(), take.phrase);
    if (found == m_phrases.end()) {
      others.push_back(std::move(take));
    } else {
      m_byPhrase[static_cast<std::size_t>(found - m_phrases.begin())] = std::move(take);
    }
  }
  // Replaced, not appended to: the rows read at the last save are in the list again and would
  // double with each save. Phrase slots without a row on disk are left as they are.
  m_others = std::move(others);
}

void TakeStore::writeList() const {
  std::vector<Take> takes;
  for (const auto& take : m_byPhrase) {
    if (take) takes.push_back(*take);
  }
  takes.insert(takes.end(), m_others.begin(), m_others.end());
  writeTakes(m_folder.toStdString(), takes);
}

}  // namespace orvim
