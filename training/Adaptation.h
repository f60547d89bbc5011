#pragma once
// Adapting the acoustic model to one speaker's takes by MAP with Debian's
// sphinxtrain tools: the takes' features (sphinx_fe, with the base model's
// feat.params), Baum-Welch statistics over them (bw) and the MAP means and
// variances (map_adapt), each a child process. The result is written into a
// new folder beside the destination, checked (every file, and that the
// engine loads it), then put in place by rename, so that at every instant
// the destination holds either the old complete model or the new one.
// A failed or cancelled adaptation leaves the destination untouched.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "training/AdaptationTools.h"
#include "training/NoisyCopies.h"

namespace orvim {

struct AdaptationRequest {
  QString takesDir;      // takes.tsv and its WAV files
  QString baseModelDir;  // the standard model (never a previous user model)
  QString outModelDir;   // where the adapted model is put in place
  // The pronouncing dictionary of the takes' words (default: Debian's).
  QString dictionaryPath;
  // Adapt on the takes as the noise suppressor leaves them: for a
  // recogniser that suppresses noise before decoding. The calculator's
  // does not, so the default is the takes as recorded.
  bool suppressNoise = false;
  // Noisy copies of every take adapted on with it (none: the takes alone).
  std::vector<NoisyCopy> noisyCopies = defaultNoisyCopies();
};

struct AdaptationOutcome {
  bool ok = false;
  QString message;  // what was done, or why nothing was
};

// Runs the whole adaptation in the calling thread. progress (optional) is
// told the percentage done and the step running; cancelled (optional) is
// polled, and when it turns true the children are killed, the new folder
// removed and the outcome says so.
AdaptationOutcome adaptModel(const AdaptationRequest& request,
                             const std::function<void(int, const QString&)>& progress = {},
                             const std::atomic<bool>* cancelled = nullptr);

// The same on a worker thread, for a window: progress and finished arrive
// through queued signals.
class Adaptation : public QObject {
  Q_OBJECT

public:
  explicit Adaptation(QObject* parent = nullptr);
  // Cancels a running adaptation and waits for it to end.
  ~Adaptation() override;

  // Ignored while one is running. dictionaryPath: Debian's when empty.
  void start(const QString& takesDir, const QString& baseModelDir, const QString& outModelDir,
             const QString& dictionaryPath = {});
  void start(const AdaptationRequest& request);
  void cancel();
  bool isRunning() const;

signals:
  void progress(int percent, QString step);
  void finished(bool ok, QString message);

private:
  struct Worker;
  std::unique_ptr<Worker> m_worker;
};

}  // namespace orvim
