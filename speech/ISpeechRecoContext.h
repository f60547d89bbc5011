#pragma once
// The recognition context as voice input sees it: its one grammar, the
// Recognition and FalseRecognition events and the failures that come later
// from the recogniser's worker. RecoContext is the one behind it; those who
// only create the grammar and listen hold this, so that the engines, the
// grammar compiler and the worker's machinery stay out of their headers.

#include <QObject>

#include <chrono>

#include "core/OrvimError.h"
#include "speech/RecoGrammar.h"
#include "speech/RecoResult.h"

namespace orvim {

class ISpeechRecoContext : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;
  ~ISpeechRecoContext() override = default;

  // The context's grammar with that id (created on the first call).
  virtual RecoGrammar& CreateGrammar(int grammarId) = 0;
  // True once the recogniser is loaded with the last grammar given (or
  // failed to load); for tests that must not race the background loading.
  virtual bool waitUntilReady(std::chrono::milliseconds timeout) = 0;

signals:
  void Recognition(const orvim::RecoResult& result);
  void FalseRecognition();
  // Emitted on the context's thread. The audio source asked for by
  // startListening could not be opened; listening is off again.
  void deviceOpenFailed(const orvim::OrvimError& error);
  // The worker could not set up or run the recogniser: the decoder or the
  // grammar failed, or anything at all was raised on the worker (out of
  // memory included). Voice input stays off.
  void engineFailed(const orvim::OrvimError& error);
  // The recogniser refused the model the context was created with and
  // loaded another in its place; the error says what was refused and which
  // model is used. Voice input works.
  void modelReplaced(const orvim::OrvimError& error);
  // The audio source failed while listening (the sound server stopped or
  // the device went away). Listening is still on: the source is opened
  // again every half second and listening goes on once it opens.
  void deviceLost(const orvim::OrvimError& error);
};

}  // namespace orvim
