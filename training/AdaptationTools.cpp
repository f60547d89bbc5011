/*
 * Looks up the external programs that adaptation runs and builds the message for when some are
 * absent. An empty path from adaptationToolPath is the one sign of a missing program, and
 * missingAdaptationTools relies on that alone. Nothing is cached, so a program installed meanwhile
 * is found at the next call.
 */
#include "training/AdaptationTools.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cstring>

namespace orvim {

QString sphinxtrainDir() {
  const QByteArray own = qgetenv("ORVIM_SPHINXTRAIN_DIR");
  return own.isEmpty() ? QString::fromLatin1(kSphinxtrainDir) : QString::fromLocal8Bit(own);
}

QString adaptationToolPath(const char* name) {
  // These two are looked for in sphinxtrain's own folder and not in PATH, so a namesake elsewhere
  // is not picked up.
  if (std::strcmp(name, "bw") == 0 || std::strcmp(name, "map_adapt") == 0) {
    const QString path = sphinxtrainDir() + QLatin1Char('/') + QLatin1String(name);
    return QFileInfo(path).isExecutable() ? path : QString();
  }
  return QStandardPaths::findExecutable(QLatin1String(name));
}

QString missingAdaptationTools() {
  QStringList missing;
  QStringList packages;
  if (adaptationToolPath("sphinx_fe").isEmpty()) {
    missing << QStringLiteral("sphinx_fe");
    packages << QStringLiteral("sphinxbase-utils");
  }
  for (const char* tool : {"bw", "map_adapt"}) {
    if (adaptationToolPath(tool).isEmpty()) {
      missing << sphinxtrainDir() + QLatin1Char('/') + QLatin1String(tool);
      // bw and map_adapt come in one package, which must be named once even when both are missing.
      if (!packages.contains(QStringLiteral("sphinxtrain"))) packages << QStringLiteral("sphinxtrain");
    }
  }
  if (adaptationToolPath("pocketsphinx_mdef_convert").isEmpty()) {
    missing << QStringLiteral("pocketsphinx_mdef_convert");
    packages << QStringLiteral("pocketsphinx");
  }
  if (missing.isEmpty()) return {};
  // With only bw and map_adapt missing, two paths give "are" while the single package leaves %3
  // empty.
  return QStringLiteral(
             "Adapting the speech model needs sphinxtrain's programs, and %1 %2 not installed. "
             "Install the Debian package%3 %4 (sudo apt-get install %5) and try again.")
      .arg(missing.join(QStringLiteral(", ")), missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
           packages.size() == 1 ? QString() : QStringLiteral("s"), packages.join(QStringLiteral(", ")),
           packages.join(QLatin1Char(' ')));
}

}  // namespace orvim
