#include "speech/UserModelFolder.h"

#include <QStandardPaths>

namespace orvim {

QString calculatorDataDir() {
  // AppDataLocation is the generic data folder followed by the organisation
  // and application names; the calculator sets only its application name.
  // Computed here so that any program resolves the calculator's folder.
  const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return generic + QLatin1Char('/') + QLatin1String(kCalculatorApplicationName);
}

QString userModelDir() { return calculatorDataDir() + QStringLiteral("/model"); }

}  // namespace orvim
