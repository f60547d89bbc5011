// The user's model: where both programs find it, which model the calculator
// chooses with it, and going back to the standard model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "speech/pocketsphinx/RecognitionEngine.h"
#include "training/UserModel.h"

namespace orvim {
namespace {

namespace fs = std::filesystem;

// The data folders under a temporary home.
class UserModel : public ::testing::Test {
protected:
  // The environment and the application name belong to the whole process, so both are saved here
  // before a test changes them and put back in TearDown.
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) savedDataHome = old;
    // Kept apart from the saved text, because a variable that was set but empty must be set again,
    // while one that was missing must be removed.
    hadDataHome = old != nullptr;
    // QStandardPaths takes its data location from this variable, so it has to be set before a test
    // asks for a folder.
    setenv("XDG_DATA_HOME", (home.path() + "/share").toLocal8Bit().constData(), 1);
    savedName = QCoreApplication::applicationName();
  }
  void TearDown() override {
    if (hadDataHome) {
      setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    QCoreApplication::setApplicationName(savedName);
  }
  QTemporaryDir home;
  std::string savedDataHome;
  bool hadDataHome = false;
  QString savedName;
};

TEST_F(UserModel, IsInTheCalculatorsDataFolderWhicheverProgramAsks) {
  // As the calculator names itself.
  QCoreApplication::setApplicationName(QStringLiteral("Orvim"));
  // Qt builds this path from the application name set above, so it is taken while the process is
  // still named as the calculator.
  const QString calculators = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  EXPECT_EQ(calculatorDataDir(), calculators);
  EXPECT_EQ(userModelDir(), calculators + "/model");
  // Shows that the path lies under the temporary home, so the tests leave the real data folder of
  // whoever runs them alone.
  EXPECT_TRUE(calculators.startsWith(home.path() + "/share/"));
  // As the training program is named.
  QCoreApplication::setApplicationName(QStringLiteral("orvim-voice-training"));
  // Proves that the new name does move Qt's own answer. Without this, the next line would also
  // hold for code that just returned Qt's folder.
  EXPECT_NE(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), calculators);
  EXPECT_EQ(userModelDir(), calculators + "/model");
}

TEST_F(UserModel, RemovingItLeavesNoneAndNoFolderBesideIt) {
  const fs::path model = userModelDir().toStdString();
  // The copy below creates the last folder of its target but not the folders above it, so the
  // parent is made first.
  fs::create_directories(model.parent_path());
  fs::copy(SpeechModelPaths::debianDefault().acousticModelDir, model);
  EXPECT_TRUE(userModelPresent());
  QString error;
  EXPECT_TRUE(removeUserModel(&error)) << error.toStdString();
  EXPECT_FALSE(userModelPresent());
  // An empty parent also rules out a renamed or half-deleted copy of the model left next to the
  // old place.
  EXPECT_TRUE(fs::is_empty(model.parent_path()));
  // With none there, nothing to do.
  EXPECT_TRUE(removeUserModel(&error));
}

// The calculator's choice: the user's model when intact, else the shipped
// one, else Debian's; a damaged user's model is named with what is used.
class ModelChoice : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  fs::path path(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
  // The copy takes the files lying directly in Debian's model folder and, without the recursive
  // option, does not go into folders below them.
  void copyModel(const fs::path& to) const {
    fs::create_directories(to.parent_path());
    fs::copy(SpeechModelPaths::debianDefault().acousticModelDir, to);
  }
  QTemporaryDir dir;
};

TEST_F(ModelChoice, TheUsersIntactModelComesFirst) {
  copyModel(path("program/model"));
  copyModel(path("user"));
  std::optional<OrvimError> problem;
  // The two folders are given differently: for the program its own folder, under which "model" is
  // looked for, and for the user the model folder itself. Both models are intact here, so the
  // order of preference alone decides.
  EXPECT_EQ(SpeechModelPaths::forProgram(path("program").string(), path("user").string(), &problem).acousticModelDir,
            path("user").string());
  EXPECT_FALSE(problem.has_value());
}

TEST_F(ModelChoice, WithoutAUsersModelTheShippedOneIsUsedSilently) {
  copyModel(path("program/model"));
  std::optional<OrvimError> problem;
  // Nothing was copied to the user's path, so the folder named here does not exist. That is the
  // normal state before any training and must not be reported as a problem.
  EXPECT_EQ(SpeechModelPaths::forProgram(path("program").string(), path("user").string(), &problem).acousticModelDir,
            path("program/model").string());
  EXPECT_FALSE(problem.has_value());
  EXPECT_EQ(SpeechModelPaths::forProgram(path("program").string(), "", &problem).acousticModelDir,
            path("program/model").string());
  EXPECT_FALSE(problem.has_value());
}

TEST_F(ModelChoice, ADamagedUsersModelIsNamedAndTheShippedOneUsed) {
  copyModel(path("program/model"));
  copyModel(path("user"));
  // One file missing from an otherwise complete folder is enough to make the model count as
  // damaged.
  fs::remove(path("user/variances"));
  std::optional<OrvimError> problem;
  EXPECT_EQ(SpeechModelPaths::forProgram(path("program").string(), path("user").string(), &problem).acousticModelDir,
            path("program/model").string());
  // Asserted rather than expected, since reading through an empty optional on the next line would
  // be undefined.
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->messageText().find(path("user/variances").string()), std::string::npos) << problem->messageText();
  EXPECT_NE(problem->messageText().find("the model of " + path("program/model").string() + " is used instead"),
            std::string::npos)
      << problem->messageText();
}

TEST_F(ModelChoice, WithBothDamagedDebiansIsUsedAndBothNamed) {
  copyModel(path("program/model"));
  copyModel(path("user"));
  // Here the files stay in place with a wrong length, so looking for their names alone would not
  // find the damage. A different file is cut in each model, which lets the message be checked for
  // both.
  fs::resize_file(path("user/means"), 100);
  fs::resize_file(path("program/model/mdef"), 100);
  std::optional<OrvimError> problem;
  EXPECT_EQ(SpeechModelPaths::forProgram(path("program").string(), path("user").string(), &problem).acousticModelDir,
            SpeechModelPaths::debianDefault().acousticModelDir);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->messageText().find(path("user/means").string()), std::string::npos) << problem->messageText();
  EXPECT_NE(problem->messageText().find(path("program/model/mdef").string()), std::string::npos)
      << problem->messageText();
}

TEST_F(ModelChoice, AProblemOfTheShippedModelIsStillReportedWithoutAUsersModel) {
  copyModel(path("program/model"));
  fs::resize_file(path("program/model/mdef"), 100);
  std::optional<OrvimError> problem;
  // No user's model exists here, so the problem reported can come from the shipped one alone, and
  // the choice falls through to Debian's.
  EXPECT_EQ(SpeechModelPaths::forProgram(path("program").string(), path("user").string(), &problem).acousticModelDir,
            SpeechModelPaths::debianDefault().acousticModelDir);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->messageText().find(path("program/model/mdef").string()), std::string::npos);
}

}  // namespace
}  // namespace orvim
