#pragma once
// Decodes accepted takes with the recogniser the calculator uses, on a
// thread of its own, to find takes whose words would run other commands
// than the phrase's (the reader may have misread). The recogniser is loaded
// on the first take and kept for the rest.

#include <QObject>
#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/pocketsphinx/RecognitionEngine.h"

namespace orvim {

class TakeRecogniser;

class HeardCheckWorker : public QObject {
  Q_OBJECT

public:
  HeardCheckWorker(SpeechModelPaths model, std::string grammarPath);
  ~HeardCheckWorker() override;

  // Runs on the check's thread; answers through heard or unavailable.
  void check(int ticket, std::vector<std::int16_t> samples, std::string phrase);

signals:
  // heardText: what was heard instead; empty optional when it agrees.
  void heard(int ticket, std::optional<std::string> heardText);
  // The recogniser could not be loaded; takes are then kept unchecked.
  void unavailable(int ticket, const QString& why);

private:
  SpeechModelPaths m_model;
  std::string m_grammarPath;
  std::unique_ptr<TakeRecogniser> m_recogniser;
  std::optional<QString> m_loadFailure;
};

class HeardCheck : public QObject {
  Q_OBJECT

public:
  HeardCheck(SpeechModelPaths model, std::string grammarPath, QObject* parent = nullptr);
  ~HeardCheck() override;

  // Starts a check; returns its ticket, which the answer carries.
  int check(std::vector<std::int16_t> samples, std::string phrase);

signals:
  void heard(int ticket, std::optional<std::string> heardText);
  void unavailable(int ticket, const QString& why);

private:
  QThread m_thread;
  HeardCheckWorker* m_worker;
  int m_nextTicket = 1;
};

}  // namespace orvim
