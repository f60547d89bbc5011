/*
 * Finds, checks and removes the acoustic model adapted to the user. Presence and validity are
 * separate questions: userModelPresent looks only for a folder, while acousticModelProblem runs
 * the engine's check. Removal asks neither, so a damaged model can be removed too.
 */
#include "training/UserModel.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

#include <unistd.h>

namespace orvim {

QString userTakesDir() { return calculatorDataDir() + QStringLiteral("/takes"); }

bool userModelPresent() { return QFileInfo(userModelDir()).isDir(); }

std::optional<OrvimError> acousticModelProblem(const std::string& modelDir) {
  SpeechModelPaths paths = SpeechModelPaths::debianDefault();
  // Only the acoustic folder is replaced; the other paths keep their defaults.
  paths.acousticModelDir = modelDir;
  try {
    paths.checkAcousticModel();
  } catch (const OrvimError& error) {
    return error;
  }
  return std::nullopt;
}

bool removeUserModel(QString* error) {
  namespace fs = std::filesystem;
  const fs::path model = userModelDir().toStdString();
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link at this path still counts as there.
  if (!fs::exists(fs::symlink_status(model, ec))) return true;
  // Renamed away in one step, then removed at leisure: the calculator sees
  // the whole model or none.
  const fs::path away = model.string() + ".removed-" + std::to_string(::getpid());
  // A non-empty folder already under this name would make the rename fail.
  fs::remove_all(away, ec);
  fs::rename(model, away, ec);
  if (ec) {
    if (error != nullptr) {
      *error = QStringLiteral("The adapted model in %1 cannot be removed: %2")
                   .arg(QString::fromStdString(model.string()), QString::fromStdString(ec.message()));
    }
    return false;
  }
  // An error here is not reported: the model's own path is already free.
  fs::remove_all(away, ec);
  return true;
}

SpeechModelPaths standardModel(const std::string& programDir) { return SpeechModelPaths::forProgram(programDir); }

}  // namespace orvim
