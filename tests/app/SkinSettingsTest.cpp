// The skin palette against a real settings file: what is stored comes back,
// odd texts read as their leading number, and a refused or corrupt file never
// loses data or crashes.

#include "app/SkinSettings.h"
#include "platform/IniSettingsStore.h"
#include "platform/core/OrvimError.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace orvim;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SkinPalette defaults() {
  SkinPalette p;
  p.setDefaults();
  return p;
}

}  // namespace

TEST(SkinSettings, NoFileGivesTheDefaults) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  SkinPalette palette = defaults();
  loadSkinSettings(store, palette);
  EXPECT_EQ(palette.SkinRed, (std::array<std::int16_t, 4>{150, 5, 50, 200}));
  EXPECT_EQ(palette.SkinBlue, (std::array<std::int16_t, 4>{150, 5, 50, 200}));
  EXPECT_FALSE(QFile::exists(store.filePath("Orvim")));
}

TEST(SkinSettings, SavedValuesComeBackAfterARestart) {
  QTemporaryDir dir;
  SkinPalette saved = defaults();
  saved.SkinRed = {1, 2, 3, 4};
  saved.SkinGreen = {255, 0, 128, 7};
  saved.SkinBlue = {-5, 300, 99, 100};
  {
    IniSettingsStore store(dir.path());
    saveSkinSettings(store, saved);
    saveSkinSettings(store, saved);  // twice in a row: the same entries
  }
  IniSettingsStore again(dir.path());
  SkinPalette loaded = defaults();
  loadSkinSettings(again, loaded);
  EXPECT_EQ(loaded.SkinRed, saved.SkinRed);
  EXPECT_EQ(loaded.SkinGreen, saved.SkinGreen);
  EXPECT_EQ(loaded.SkinBlue, saved.SkinBlue);
  const QByteArray file = readFile(again.filePath("Orvim"));
  EXPECT_TRUE(file.contains("[skin0]")) << file.constData();
  EXPECT_TRUE(file.contains("r=1\n")) << file.constData();
}

struct StoredCase {
  const char* stored;
  int component;
};

class StoredText : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredText, ReadsAsItsLeadingNumberRoundedToEven) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  writeFile(store.filePath("Orvim"), QByteArray("[skin1]\ng=") + GetParam().stored + "\n");
  SkinPalette palette = defaults();
  loadSkinSettings(store, palette);
  EXPECT_EQ(palette.SkinGreen[1], GetParam().component) << GetParam().stored;
  EXPECT_EQ(palette.SkinRed[1], 5);  // untouched neighbours keep their defaults
}

INSTANTIATE_TEST_SUITE_P(Texts, StoredText,
                         testing::Values(StoredCase{"abc", 0}, StoredCase{"7x", 7}, StoredCase{"1 2 0", 120},
                                         StoredCase{"12.5", 12}, StoredCase{"13.5", 14}, StoredCase{"300", 300},
                                         StoredCase{"-40", -40}, StoredCase{"", 5}),
                         [](const testing::TestParamInfo<StoredCase>& row) {
                           std::string name = "text_" + std::to_string(row.index);
                           for (const char* c = row.param.stored; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST(SkinSettings, ABeyondSixteenBitsValueRaisesOverflowAfterKeepingTheEarlierOnes) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  writeFile(store.filePath("Orvim"), "[skin0]\nr=10\ng=40000\nb=30\n");
  SkinPalette palette = defaults();
  try {
    loadSkinSettings(store, palette);
    FAIL() << "no overflow";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.messageText(), "Overflow");
  }
  EXPECT_EQ(palette.SkinRed[0], 10);
  EXPECT_EQ(palette.SkinGreen[0], 150);
  EXPECT_EQ(palette.SkinBlue[0], 150);
}

TEST(SkinSettings, ACorruptFileGivesDefaultsForWhatCannotBeReadAndCanBeSavedOver) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  QByteArray junk("[skin0]\nr=77\n");
  for (int i = 0; i < 512; ++i) junk.append(static_cast<char>((i * 37) % 256));
  junk.append("\n[skin2\ng=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18)\n");
  writeFile(store.filePath("Orvim"), junk);
  SkinPalette palette = defaults();
  EXPECT_NO_THROW(loadSkinSettings(store, palette));
  EXPECT_EQ(palette.SkinRed[0], 77);
  EXPECT_EQ(palette.SkinGreen[2], 50);

  palette.SkinBlue[3] = 42;
  EXPECT_NO_THROW(saveSkinSettings(store, palette));
  SkinPalette loaded = defaults();
  loadSkinSettings(store, loaded);
  EXPECT_EQ(loaded.SkinBlue[3], 42);
  EXPECT_EQ(loaded.SkinRed[0], 77);
}

namespace {
// Saves over a file whose folder has been made read-only; true when the save
// was refused and the file kept its bytes.
bool refusedSaveKeepsFile(const QString& configFolder) {
  IniSettingsStore store(configFolder);
  SkinPalette palette = defaults();
  saveSkinSettings(store, palette);
  const QString folder = QFileInfo(store.filePath("Orvim")).absolutePath();
  const QByteArray before = readFile(store.filePath("Orvim"));
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QFile::setPermissions(store.filePath("Orvim"), QFileDevice::ReadOwner);
  palette.SkinRed[0] = 1;
  bool refused = false;
  try {
    saveSkinSettings(store, palette);
  } catch (const OrvimError& e) {
    refused = e.messageText().find("no permission or disk full") != std::string::npos;
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return refused && readFile(store.filePath("Orvim")) == before;
}
}  // namespace

TEST(SkinSettings, ARefusedSaveRaisesAndLeavesThePreviousFileIntact) {
  QTemporaryDir dir;
  if (geteuid() != 0) {
    EXPECT_TRUE(refusedSaveKeepsFile(dir.path()));
    return;
  }
  // Root writes into read-only folders: run the save as an ordinary user in a
  // child process.
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chown(dir.path().toLocal8Bit().constData(), kNobody, kNobody), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = setgid(kNobody) == 0 && setuid(kNobody) == 0 && refusedSaveKeepsFile(dir.path());
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SkinBandEdges, HalfFiveSixthsAndTheFullWidth) {
  std::int16_t a = 0, b = 0, c = 0;
  skinBandEdges(5400, a, b, c);
  EXPECT_EQ(a, 2700);
  EXPECT_EQ(b, 4500);
  EXPECT_EQ(c, 5400);
  skinBandEdges(4440, a, b, c);
  EXPECT_EQ(a, 2220);
  EXPECT_EQ(b, 3700);
  EXPECT_EQ(c, 4440);
  EXPECT_THROW(skinBandEdges(40000, a, b, c), OrvimError);
}
