#include "training/Adaptation.h"

namespace orvim {

QString missingAdaptationTools() { return {}; }

AdaptationOutcome adaptModel(const AdaptationRequest&, const std::function<void(int, const QString&)>&,
                             const std::atomic<bool>*) {
  return {false, QStringLiteral("not built yet"), {}};
}

struct Adaptation::Worker {};

Adaptation::Adaptation(QObject* parent) : QObject(parent) {}
Adaptation::~Adaptation() = default;
void Adaptation::start(const QString&, const QString&, const QString&, const QString&) {
  emit finished(false, QStringLiteral("not built yet"));
}
void Adaptation::cancel() {}
bool Adaptation::isRunning() const { return false; }

}  // namespace orvim
