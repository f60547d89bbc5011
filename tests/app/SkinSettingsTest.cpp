// The skin palette against a real settings file: what is stored comes back,
// odd texts read as their leading number, a refused or damaged file never
// loses data or crashes, a file beyond 1 MB is neither read nor overwritten,
// and what a killed save left behind goes at the next one.

#include "app/SkinSettings.h"
#include "app/fMain.h"
#include "platform/IniSettingsStore.h"
#include "platform/Label.h"
#include "core/OrvimError.h"
#include "tests/support/FakeServices.h"
#include "tests/support/QuietVoice.h"
#include "tests/support/SmallTmpfs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// A literal's bytes, NULs included.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N]) {
  return QByteArray(literal, N - 1);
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

void PrintTo(const StoredCase& c, std::ostream* os) { *os << "\"" << c.stored << "\""; }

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
                                         StoredCase{"-40", -40}, StoredCase{"", 5}, StoredCase{"12,5", 12}),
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
// Lines of bytes QSettings cannot parse (no "=" among them), invalid UTF-8
// included.
QByteArray junkLines() {
  QByteArray junk;
  unsigned state = 12345;
  for (int i = 0; i < 600; ++i) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>((state >> 16) & 0xFF);
    if (c == '=' || c == '\r' || c == '[' || c == '\0') c = '?';
    junk.append(i % 40 == 39 ? '\n' : c);
  }
  return junk + '\n';
}

struct DamagedCase {
  const char* name;
  QByteArray damaged;
  QByteArray clean;  // the same entries, without the damage
};

void PrintTo(const DamagedCase& row, std::ostream* out) { *out << row.name; }

const QByteArray kClean("[skin0]\nr=77\n[other]\nx=1\n");

std::vector<DamagedCase> damagedCases() {
  return {
      {"valid", kClean, kClean},
      {"random_bytes", "[skin0]\nr=77\n" + junkLines() + "[other]\nx=1\n", kClean},
      {"section_without_bracket", "[skin0\nr=77\n[other]\nx=1\n", kClean},
      {"key_without_equals", "[skin0]\nr=77\nnoequals\n[other]\nx=1\n", kClean},
      {"nul_byte", bytes("[skin0]\nr=77\n\0\n[other]\nx=1\n"), kClean},
  };
}

SkinPalette edited() {
  SkinPalette palette = defaults();
  palette.SkinRed[0] = 77;
  palette.SkinBlue[3] = 42;
  palette.SkinGreen[1] = 255;
  return palette;
}

// The file a save of `palette` leaves over a file holding `content`.
QByteArray savedOver(const QByteArray& content, const SkinPalette& palette) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  writeFile(store.filePath("Orvim"), content);
  saveSkinSettings(store, palette);
  return readFile(store.filePath("Orvim"));
}
}  // namespace

class DamagedFile : public testing::TestWithParam<DamagedCase> {};

// A file QSettings reads only in part is the program's own file, damaged: the
// user asked to save, so the save goes through and is reported saved. What
// could be read (the skin entries and other sections) is kept, the lines that
// could not be read are gone, and the result is the file a save over the
// undamaged one gives.
TEST_P(DamagedFile, IsSavedOverKeepingWhatCouldBeRead) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  writeFile(store.filePath("Orvim"), GetParam().damaged);
  const SkinPalette palette = edited();
  try {
    saveSkinSettings(store, palette);
  } catch (const OrvimError& e) {
    FAIL() << "save refused: " << e.messageText();
  }
  const QByteArray file = readFile(store.filePath("Orvim"));
  EXPECT_EQ(file, savedOver(GetParam().clean, palette));
  EXPECT_TRUE(file.contains("[other]\nx=1\n")) << file.constData();
  EXPECT_EQ(QSettings(store.filePath("Orvim"), QSettings::IniFormat).status(), QSettings::NoError);

  IniSettingsStore again(dir.path());
  SkinPalette back = defaults();
  loadSkinSettings(again, back);
  EXPECT_EQ(back.SkinRed, palette.SkinRed);
  EXPECT_EQ(back.SkinGreen, palette.SkinGreen);
  EXPECT_EQ(back.SkinBlue, palette.SkinBlue);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, testing::ValuesIn(damagedCases()),
                         [](const testing::TestParamInfo<DamagedCase>& row) { return std::string(row.param.name); });

namespace {
void touch(const QString& path, qint64 ageSeconds) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("left over");
  ASSERT_TRUE(file.flush());  // a write at close would set the time anew
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}
}  // namespace

TEST(SkinSettings, ASaveRemovesTheStaleTemporariesOfAKilledSaveAndNothingElse) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  saveSkinSettings(store, defaults());
  const QString folder = QFileInfo(store.filePath("Orvim")).absolutePath() + QLatin1Char('/');
  const QStringList stale{"Orvim.ini.AbC123", "Orvim.ini.AbC123.XyZ789", "Orvim.ini.AbC123.lock", "Orvim.ini.lock"};
  // Young ones may belong to a save running right now; the others are not
  // named as ours.
  const QStringList kept{"Orvim.ini.Fresh1", "Orvim.ini.bak", "Orvim.ini.AbC1234", "Other.ini.AbC123",
                         "xOrvim.ini.AbC123"};
  for (const QString& name : stale) touch(folder + name, 120);
  touch(folder + "Orvim.ini.Fresh1", 5);
  for (const QString& name : kept.mid(1)) touch(folder + name, 120);

  saveSkinSettings(store, edited());
  QStringList expected = kept;
  expected << "Orvim.ini";
  expected.sort();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(' ').toStdString(),
            expected.join(' ').toStdString());
}

TEST(SkinSettings, ASettingsFileThatIsALinkStaysALinkToTheSavedFile) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path() + "/config");
  const QString kept = dir.path() + "/dotfiles/Orvim.ini";
  writeFile(kept, kClean);
  QDir().mkpath(QFileInfo(store.filePath("Orvim")).absolutePath());
  ASSERT_TRUE(QFile::link(kept, store.filePath("Orvim")));
  saveSkinSettings(store, edited());
  EXPECT_TRUE(QFileInfo(store.filePath("Orvim")).isSymLink());
  EXPECT_EQ(readFile(kept), savedOver(kClean, edited()));
}

namespace {
// A file of exactly `size` bytes whose entries set skin0's red to 77.
QByteArray settingsFileOfSize(qint64 size) {
  QByteArray content("[skin0]\nr=77\n;");
  content.append(QByteArray(size - content.size() - 1, 'x'));
  content.append('\n');
  return content;
}
}  // namespace

TEST(SkinSettings, AFileBeyondOneMegabyteIsNeitherReadNorSavedOver) {
  struct Case {
    qint64 size;
    bool read;
  };
  for (const Case c : {Case{IniSettingsStore::kMaxFileBytes, true}, Case{IniSettingsStore::kMaxFileBytes + 1, false}}) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    const QByteArray content = settingsFileOfSize(c.size);
    writeFile(store.filePath("Orvim"), content);
    SkinPalette palette = defaults();
    const std::string refusal = loadSkinSettings(store, palette);
    if (c.read) {
      EXPECT_EQ(refusal, "") << c.size;
      EXPECT_EQ(palette.SkinRed[0], 77) << c.size;
      EXPECT_NO_THROW(saveSkinSettings(store, edited())) << c.size;
      continue;
    }
    EXPECT_EQ(refusal, "the file " + store.filePath("Orvim").toStdString() + " is larger than 1 MB and was not read");
    EXPECT_EQ(palette.SkinRed[0], 150);
    EXPECT_EQ(store.read("Orvim", "skin0", "r"), "");
    try {
      saveSkinSettings(store, edited());
      ADD_FAILURE() << "saved over a file that was not read";
    } catch (const OrvimError& e) {
      EXPECT_NE(e.messageText().find("larger than 1 MB"), std::string::npos) << e.messageText();
    }
    EXPECT_TRUE(readFile(store.filePath("Orvim")) == content);
  }
}

namespace {
// The main window over a real settings file.
struct WindowOverFile {
  QTemporaryDir dir;
  IniSettingsStore store{dir.path()};
  test::ScriptedMessageBox boxes;
  VoiceInputSettings voice = test::quietVoice();
  std::unique_ptr<fMain> window;

  fMain& start() {
    window = std::make_unique<fMain>(TwipsScale(15, 15),
                                     MainServices{boxes, store, [] {}, voice, ORVIM_GRAMMAR_DIR});
    window->startUp();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->voiceStartHasRun(); }, 10000));
    return *window;
  }
};
}  // namespace

TEST(SkinSettingsWindow, AFileBeyondOneMegabyteIsReportedAtStartUpAndTheSaveIsRefused) {
  WindowOverFile h;
  const QByteArray content = settingsFileOfSize(IniSettingsStore::kMaxFileBytes + 1);
  writeFile(h.store.filePath("Orvim"), content);
  fMain& w = h.start();
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  EXPECT_EQ(h.boxes.shown[0].text, "The skin colours could not be loaded: the file " +
                                       h.store.filePath("Orvim").toStdString() +
                                       " is larger than 1 MB and was not read; the default colours are used.");
  EXPECT_EQ(h.boxes.shown[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(h.boxes.shown[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(h.boxes.shown[0].caption, "Orvim");
  // Loading went on: the default skin is painted and the arrows rest.
  EXPECT_EQ(w.palette().SkinRed[0], 150);
  EXPECT_EQ(w.retainedImage().pixel(0, 0), 0xFF969696u);
  EXPECT_FALSE(w.arrows.images[0][1]->isVisible());

  h.boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  w.saveColors();
  ASSERT_EQ(h.boxes.shown.size(), 3u);
  EXPECT_NE(h.boxes.shown[2].text.find("larger than 1 MB"), std::string::npos) << h.boxes.shown[2].text;
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Skin configurations not saved."));
  EXPECT_TRUE(readFile(h.store.filePath("Orvim")) == content);
}

TEST(SkinSettingsWindow, ASaveOverADamagedFileIsReportedSaved) {
  WindowOverFile h;
  writeFile(h.store.filePath("Orvim"), bytes("[skin0]\nr=77\n\0\nnoequals\n[skin1\ng=9\n"));
  fMain& w = h.start();
  EXPECT_TRUE(h.boxes.shown.empty());
  EXPECT_EQ(w.palette().SkinRed[0], 77);
  EXPECT_EQ(w.palette().SkinGreen[1], 9);
  // Damaged again while the program runs (another program, a disk fault):
  // the save reads it anew.
  writeFile(h.store.filePath("Orvim"), bytes("[skin0]\nr=1\n\0\n[other\nx=1\n"));
  h.boxes.answers = {MsgResult::Yes};
  w.saveColors();
  EXPECT_EQ(h.boxes.shown.size(), 1u);  // the question only
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Skin configurations saved."));
  IniSettingsStore again(h.dir.path());
  SkinPalette back = defaults();
  loadSkinSettings(again, back);
  EXPECT_EQ(back.SkinRed[0], 77);
  EXPECT_EQ(back.SkinGreen[1], 9);
  EXPECT_EQ(again.read("Orvim", "other", "x"), "1");
}

namespace {
// Saves over a file whose folder has been made read-only; true when the save
// was refused as a refused write and the file kept its bytes. The file holds
// `content`, or what a first save writes when that is empty.
bool refusedSaveKeepsFile(const QString& configFolder, const QByteArray& content) {
  IniSettingsStore store(configFolder);
  SkinPalette palette = defaults();
  if (content.isEmpty()) {
    saveSkinSettings(store, palette);
  } else {
    writeFile(store.filePath("Orvim"), content);
  }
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
    if (!refused) std::fprintf(stderr, "refused as: %s\n", e.messageText().c_str());
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return refused && readFile(store.filePath("Orvim")) == before &&
         QDir(folder).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("Orvim.ini")};
}

// Runs refusedSaveKeepsFile as an ordinary user: root writes into read-only
// folders, so as root the save runs in a child process as nobody.
bool refusedSaveKeepsFileAsUser(const QByteArray& content) {
  QTemporaryDir dir;
  if (geteuid() != 0) return refusedSaveKeepsFile(dir.path(), content);
  constexpr uid_t kNobody = 65534;
  if (chown(dir.path().toLocal8Bit().constData(), kNobody, kNobody) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool ok = setgid(kNobody) == 0 && setuid(kNobody) == 0 && refusedSaveKeepsFile(dir.path(), content);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

TEST(SkinSettings, ARefusedSaveRaisesAndLeavesThePreviousFileIntact) {
  EXPECT_TRUE(refusedSaveKeepsFileAsUser(QByteArray()));
  // A damaged file in a read-only folder is a refused write too, not a
  // complaint about the file.
  EXPECT_TRUE(refusedSaveKeepsFileAsUser(bytes("[skin0]\nr=77\n\0\n[other]\nx=1\n")));
}

namespace {
// Palettes whose files have the same size, so that only the content tells
// two saves apart.
SkinPalette numbered(std::int16_t n) {
  SkinPalette p = defaults();
  p.SkinRed = {n, n, n, n};
  return p;
}
}  // namespace

long long nowInMilliseconds() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A load right after a save in the same process gives what was saved, also
// when a save of the same size follows a load within the same millisecond
// (QSettings keeps the files it read and reads one again only when its size
// or time in milliseconds changed). The file's time is put on the coming
// millisecond and the next save made in it, as fast saves on a coarse clock
// do by chance. In memory (/dev/shm) when the machine has it: its files'
// times follow a coarse clock, so that two saves share a millisecond often.
TEST(SkinSettings, ALoadAfterASaveInTheSameProcessGivesWhatWasSaved) {
  QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/orvim-test-XXXXXX")
                                                                : QDir::tempPath() + QStringLiteral("/orvim-test-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  IniSettingsStore store(dir.path());
  const QByteArray path = QFile::encodeName(store.filePath("Orvim"));
  for (std::int16_t n = 100; n < 200; ++n) {
    saveSkinSettings(store, numbered(n));
    const long long coming = nowInMilliseconds() + 2;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(coming / 1000), (coming % 1000) * 1000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    SkinPalette loaded = defaults();
    loadSkinSettings(store, loaded);
    ASSERT_EQ(loaded.SkinRed, numbered(n).SkinRed);
    while (nowInMilliseconds() < coming) {
    }
    saveSkinSettings(store, numbered(static_cast<std::int16_t>(n + 500)));
    loadSkinSettings(store, loaded);
    ASSERT_EQ(loaded.SkinRed, numbered(static_cast<std::int16_t>(n + 500)).SkinRed) << "save " << n - 100;
  }
}

TEST(SkinSettings, ASaveKeepsTheFilesPermissions) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  saveSkinSettings(store, defaults());
  const QByteArray path = QFile::encodeName(store.filePath("Orvim"));
  ASSERT_EQ(chmod(path.constData(), 0640), 0);
  saveSkinSettings(store, edited());
  struct stat after {};
  ASSERT_EQ(stat(path.constData(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// A save that runs out of room part way (a process allowed files of 64
// bytes at most) is refused and leaves the old file alone, with no
// temporary beside it.
TEST(SkinSettings, ASaveThatCannotBeWrittenWholeLeavesNoTemporaryBehind) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  saveSkinSettings(store, defaults());
  const QString folder = QFileInfo(store.filePath("Orvim")).absolutePath();
  const QByteArray before = readFile(store.filePath("Orvim"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the process
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    try {
      saveSkinSettings(store, edited());
    } catch (const OrvimError&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save was not refused";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Orvim.ini")});
  EXPECT_EQ(readFile(store.filePath("Orvim")), before);
}

// While another process saves again and again, the settings file is there
// at every look.
TEST(SkinSettings, TheFileNeverGoesMissingDuringASave) {
  QTemporaryDir dir;
  IniSettingsStore store(dir.path());
  saveSkinSettings(store, defaults());
  const QByteArray path = QFile::encodeName(store.filePath("Orvim"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      for (std::int16_t n = 0; n < 300; ++n) saveSkinSettings(store, numbered(n));
    } catch (const OrvimError&) {
      _exit(1);
    }
    _exit(0);
  }
  int looks = 0;
  int missing = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    struct stat seen {};
    ++looks;
    if (stat(path.constData(), &seen) != 0) ++missing;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(looks, 300);
  EXPECT_EQ(missing, 0) << "of " << looks << " looks";
}

namespace {

using SettingsOnAFullDisk = testsupport::SmallTmpfs;

// The save's message says the disk is full and where, and the saved colours
// stay as they were.
TEST_F(SettingsOnAFullDisk, ASaveSaysNoSpaceLeftOnTheFolder) {
  IniSettingsStore store(QString::fromStdString(folder()));
  SkinPalette palette = defaults();
  saveSkinSettings(store, palette);
  const QByteArray before = readFile(store.filePath("Orvim"));
  fill();
  palette.SkinRed[0] = 1;
  std::string message;
  try {
    saveSkinSettings(store, palette);
  } catch (const OrvimError& e) {
    message = e.messageText();
  }
  EXPECT_NE(message.find("no space left on " + folder() + "/Orvim"), std::string::npos) << message;
  EXPECT_EQ(readFile(store.filePath("Orvim")), before);
}

}  // namespace
