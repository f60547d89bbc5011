#pragma once
// The takes folder of the training window: one WAV per training phrase and
// the takes.tsv that lists them. Every accepted take is written to a
// temporary file and renamed into place, then takes.tsv is rewritten the
// same way, so a kill at any moment loses at most the take being saved.
// Rows of takes.tsv for phrases the list no longer has are kept as they are.
// Two windows on one folder save in turn (a lock file beside the list), each
// merging the list on disk first, so neither loses the other's takes.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "training/TakeSet.h"

namespace orvim {

class TakeStore {
public:
  // Reads folder/takes.tsv when there is one; rows whose WAV is missing are
  // dropped (the take was lost). Raises OrvimError when the list cannot be
  // read.
  TakeStore(QString folder, std::vector<std::string> phrases);

  const QString& folder() const { return m_folder; }
  int phraseCount() const { return static_cast<int>(m_phrases.size()); }
  const std::string& phrase(int index) const { return m_phrases[static_cast<std::size_t>(index)]; }
  bool hasTake(int index) const;
  int takeCount() const;
  // The first phrase without a take; the last phrase when all have one.
  int firstWithoutTake() const;
  // The full path of a phrase's WAV, when it has a take.
  std::optional<QString> takePath(int index) const;

  // Saves 16 kHz mono samples as the phrase's take, replacing an older one.
  // Raises OrvimError when the folder cannot be written.
  void saveTake(int index, const std::vector<std::int16_t>& samples);

  // The WAV file name a phrase's take is stored under.
  static std::string wavName(int index);

private:
  // Takes in the list on disk that another window kept become this store's
  // too (its rows are the newer word on the phrases they name).
  void mergeListOnDisk();
  void writeList() const;

  QString m_folder;
  std::vector<std::string> m_phrases;
  std::vector<std::optional<Take>> m_byPhrase;  // one slot per phrase
  std::vector<Take> m_others;                   // rows for phrases not in the list
};

// Writes 16 kHz mono 16-bit PCM as a WAV file (writeMono16kWav: atomically);
// raises OrvimError naming the path on failure.
void writeWavAtomically(const QString& path, const std::vector<std::int16_t>& samples);

}  // namespace orvim
