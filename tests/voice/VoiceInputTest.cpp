// Voice input as the main window uses it: start-up, LoadGrammar, the voice
// switch and its failure message, and Recognition delivered on the UI thread
// from a WAV file played as the microphone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/OrvimError.h"
#include "speech/PulseAudioSource.h"

#include <QFile>
#include <pulse/def.h>
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/WavFileSource.h"
#include "tests/support/FakeServices.h"
#include "tests/support/Synthesise.h"
#include "voice/VoiceInput.h"

using namespace orvim;

namespace {

// The texts of the boxes shown so far, each of which must offer OK alone.
std::vector<std::string> okBoxTexts(const test::ScriptedMessageBox& boxes) {
  std::vector<std::string> texts;
  for (const test::ShownBox& box : boxes.shown) {
    EXPECT_EQ(box.buttons, MsgButtons::Ok) << box.text;
    texts.push_back(box.text);
  }
  return texts;
}

// A capture device that opens as told and fails after a number of reads.
class FakeDevice : public AudioSource {
public:
  FakeDevice(std::shared_ptr<std::atomic<bool>> opens, int readsBeforeFailure)
      : m_opens(std::move(opens)), m_readsLeft(readsBeforeFailure) {}
  void open() override {
    if (!*m_opens) throw OrvimError(toInt(ErrorNumber::AudioDeviceUnavailable), "No audio capture device");
  }
  std::size_t read(std::int16_t* buffer, std::size_t n) override {
    QThread::msleep(10);
    if (m_readsLeft-- == 0) throw OrvimError(toInt(ErrorNumber::AudioDeviceFailed), "device gone");
    std::fill(buffer, buffer + n, std::int16_t{0});
    return n;
  }
  void close() override {}

private:
  std::shared_ptr<std::atomic<bool>> m_opens;
  int m_readsLeft;
};

// What voice input reports after its calls have returned.
struct LateFailures {
  explicit LateFailures(VoiceInput& voice) {
    QObject::connect(&voice, &VoiceInput::startUpFailed,
                     [this](const OrvimError& error) { startUp.push_back(error); });
    QObject::connect(&voice, &VoiceInput::switchCaptionChanged,
                     [this](const std::string& caption) { captions.push_back(caption); });
  }
  std::vector<OrvimError> startUp;
  std::vector<std::string> captions;
};

const char* kSwitchFailure =
    "Failed to activate the grammar. It is possible that your audio device is used by other application.";

class VoiceInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(programDir.isValid());
    std::filesystem::copy_file(ORVIM_SOURCE_DIR "/voice/g.xml", dirPath() + "/g.xml");
  }
  std::string dirPath() const { return programDir.path().toStdString(); }
  VoiceInputSettings fakeDevice(int readsBeforeFailure = 1 << 30) {
    VoiceInputSettings settings;
    settings.microphone = [this, readsBeforeFailure] { return std::make_unique<FakeDevice>(opens, readsBeforeFailure); };
    return settings;
  }
  // The microphone a WAV file, handed in as the program hands in ORVIM_MIC_WAV.
  static VoiceInputSettings wavMicrophone(const std::string& path) {
    VoiceInputSettings settings;
    settings.microphone = [path] { return makeMicrophone(path); };
    return settings;
  }

  QTemporaryDir programDir;
  test::ScriptedMessageBox messages;
  std::shared_ptr<std::atomic<bool>> opens = std::make_shared<std::atomic<bool>>(true);
};

TEST_F(VoiceInputTest, SwitchStopsAndRestartsListening) {
  VoiceInput voice(messages, fakeDevice());
  voice.startUp(dirPath());
  ASSERT_TRUE(voice.grammarLoaded());
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
  EXPECT_TRUE(okBoxTexts(messages).empty());
}

TEST_F(VoiceInputTest, MissingGrammarIsReportedAndTheSwitchDoesNothing) {
  std::filesystem::remove(dirPath() + "/g.xml");
  VoiceInput voice(messages, fakeDevice());
  voice.startUp(dirPath());
  EXPECT_FALSE(voice.grammarLoaded());
  ASSERT_EQ(okBoxTexts(messages).size(), 1u);
  EXPECT_EQ(okBoxTexts(messages)[0], "Grammar fails to be loaded: File not found: " + dirPath() + "/g.xml");
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStopVoiceCaption);
  EXPECT_EQ(okBoxTexts(messages).size(), 1u);
}

// The microphone is opened in the background: its failure reaches the UI
// thread afterwards, as the start-up report's error at start-up and as the
// switch's message (with the caption put back) after a click.
TEST_F(VoiceInputTest, NoCaptureDeviceFailsStartUpAndLaterSwitching) {
  *opens = false;
  VoiceInput voice(messages, fakeDevice());
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.startUp.empty(); }, 15000));
  EXPECT_EQ(late.startUp[0].number(), toInt(ErrorNumber::AudioDeviceUnavailable));
  EXPECT_EQ(late.startUp[0].messageText(), "No audio capture device; voice input is off");
  EXPECT_TRUE(okBoxTexts(messages).empty());
  // The grammar itself loaded: pausing works, listening again cannot.
  ASSERT_TRUE(voice.grammarLoaded());
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.captions.empty(); }, 5000));
  EXPECT_EQ(late.captions, std::vector<std::string>{kStartVoiceCaption});
  // The fixed sentence, then what happened.
  EXPECT_EQ(okBoxTexts(messages), std::vector<std::string>{std::string(kSwitchFailure) + "\n\nNo audio capture device."});
  *opens = true;
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
  QTest::qWait(500);
  EXPECT_EQ(late.captions.size(), 1u);
  EXPECT_EQ(late.startUp.size(), 1u);
  EXPECT_EQ(okBoxTexts(messages).size(), 1u);
}

// A capture device behind a sound server the test stops and starts again:
// while it is down, reads and opens fail as PulseAudio's do.
class ServerDevice : public AudioSource {
public:
  struct Server {
    std::atomic<bool> up{true};
    std::atomic<int> opens{0};
    std::atomic<int> reads{0};
  };
  explicit ServerDevice(std::shared_ptr<Server> server) : m_server(std::move(server)) {}
  void open() override {
    if (!m_server->up) throw OrvimError(toInt(ErrorNumber::AudioDeviceUnavailable), "Connection refused");
    ++m_server->opens;
  }
  std::size_t read(std::int16_t* buffer, std::size_t n) override {
    QThread::msleep(10);
    if (!m_server->up) throw OrvimError(toInt(ErrorNumber::AudioDeviceFailed), "The sound server went away");
    ++m_server->reads;
    std::fill(buffer, buffer + n, std::int16_t{0});
    return n;
  }
  void close() override {}

private:
  std::shared_ptr<Server> m_server;
};

// The sound server stops while listening and comes back: the user is told
// once what happened, and listening goes on by itself, no click needed.
TEST_F(VoiceInputTest, ASoundServerThatStopsAndReturnsIsReportedOnceAndListeningResumes) {
  const auto server = std::make_shared<ServerDevice::Server>();
  VoiceInputSettings settings;
  settings.microphone = [server] { return std::make_unique<ServerDevice>(server); };
  VoiceInput voice(messages, settings);
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_TRUE(voice.context()->waitUntilReady(std::chrono::seconds(10)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->reads > 0; }, 5000));
  server->up = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 5000));
  QTest::qWait(1500);  // down for a while: several attempts to open
  const std::vector<std::string> shown = okBoxTexts(messages);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("The sound server went away"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("resumes by itself"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[0].find("used by other application"), std::string::npos) << shown[0];
  const int opensWhileDown = server->opens;
  server->up = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->opens > opensWhileDown; }, 5000));
  const int readsBack = server->reads;
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->reads > readsBack + 5; }, 5000));
  EXPECT_TRUE(late.captions.empty());
  EXPECT_TRUE(late.startUp.empty());
  EXPECT_EQ(okBoxTexts(messages).size(), 1u);
  // The switch still pauses and resumes as before.
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
}

TEST_F(VoiceInputTest, WavMicrophoneDeliversThePhraseOnTheUiThread) {
  const std::string clips = dirPath() + "/clips";
  ASSERT_EQ(std::system(("bash " ORVIM_SOURCE_DIR "/tools/make-test-audio " + clips).c_str()), 0);
  VoiceInput voice(messages, wavMicrophone(clips + "/five-plus-three-equals.wav"));
  std::vector<std::string> phrases;
  QObject::connect(&voice, &VoiceInput::recognized, [&](const std::string& text) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    phrases.push_back(text);
  });
  QSignalSpy spy(&voice, &VoiceInput::recognized);
  voice.startUp(dirPath());
  ASSERT_TRUE(spy.wait(15000));
  EXPECT_EQ(phrases, std::vector<std::string>{"five plus three equals"});
  EXPECT_TRUE(okBoxTexts(messages).empty());
}

// ---- Failures on the recogniser's worker and while opening the microphone

// A capture device that raises what it is told to, on the worker thread.
class RaisingDevice : public AudioSource {
public:
  explicit RaisingDevice(std::function<void()> raiseOnRead, std::function<void()> raiseOnOpen = {})
      : m_raiseOnRead(std::move(raiseOnRead)), m_raiseOnOpen(std::move(raiseOnOpen)) {}
  void open() override {
    if (m_raiseOnOpen) m_raiseOnOpen();
  }
  std::size_t read(std::int16_t* buffer, std::size_t n) override {
    QThread::msleep(10);
    if (m_raiseOnRead) m_raiseOnRead();
    std::fill(buffer, buffer + n, std::int16_t{0});
    return n;
  }
  void close() override {}

private:
  std::function<void()> m_raiseOnRead;
  std::function<void()> m_raiseOnOpen;
};

struct Injected {
  const char* name;
  std::function<void()> onRead;
  std::function<void()> onOpen;
  int number;
  const char* text;  // in the report's error text
};

void PrintTo(const Injected& injected, std::ostream* os) { *os << injected.name; }

class WorkerFailure : public VoiceInputTest, public ::testing::WithParamInterface<Injected> {};

// Whatever is raised on the worker ends up as the start-up report, not as
// the end of the process; the keypad's side of the program goes on.
TEST_P(WorkerFailure, BecomesTheStartUpReport) {
  const Injected& injected = GetParam();
  VoiceInputSettings settings;
  settings.microphone = [&injected] { return std::make_unique<RaisingDevice>(injected.onRead, injected.onOpen); };
  VoiceInput voice(messages, settings);
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.startUp.empty(); }, 15000));
  EXPECT_EQ(late.startUp[0].number(), injected.number);
  EXPECT_NE(late.startUp[0].messageText().find(injected.text), std::string::npos) << late.startUp[0].messageText();
  QTest::qWait(200);
  EXPECT_EQ(late.startUp.size(), 1u);
  EXPECT_TRUE(okBoxTexts(messages).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Injected, WorkerFailure,
    ::testing::Values(
        Injected{"OutOfMemoryWhileListening", [] { throw std::bad_alloc(); }, {},
                 static_cast<int>(ErrorNumber::OutOfMemory), "Out of memory"},
        Injected{"StandardErrorWhileListening", [] { throw std::length_error("vector too long"); }, {},
                 toInt(ErrorNumber::EngineFailed), "vector too long"},
        Injected{"AnythingWhileListening", [] { throw 42; }, {}, toInt(ErrorNumber::EngineFailed),
                 "unknown error"},
        Injected{"StreamErrorWhileOpening", {}, [] { throw std::ios_base::failure("reading the file"); },
                 toInt(ErrorNumber::AudioDeviceUnavailable), "reading the file"}),
    [](const ::testing::TestParamInfo<Injected>& param) { return std::string(param.param.name); });

TEST_F(VoiceInputTest, AFolderAsTheTestMicrophoneIsReportedAtStartUp) {
  VoiceInput voice(messages, wavMicrophone(dirPath()));
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.startUp.empty(); }, 15000));
  EXPECT_EQ(late.startUp[0].number(), toInt(ErrorNumber::AudioFileInvalid));
  EXPECT_EQ(late.startUp[0].messageText(),
            "The audio file " + dirPath() + " cannot be used: it is a folder; voice input is off");
}

TEST_F(VoiceInputTest, ADamagedModelBesideTheProgramIsReportedAndDebiansIsUsed) {
  const std::string model = dirPath() + "/model";
  std::filesystem::copy(SpeechModelPaths::debianDefault().acousticModelDir, model);
  {
    std::ofstream mdef(model + "/mdef", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) mdef.put(static_cast<char>((i * 7919) & 0xFF));
  }
  VoiceInput voice(messages, fakeDevice());
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_EQ(late.startUp.size(), 1u);
  EXPECT_EQ(late.startUp[0].number(), toInt(ErrorNumber::ModelDamaged));
  EXPECT_NE(late.startUp[0].messageText().find(model + "/mdef"), std::string::npos);
  EXPECT_NE(late.startUp[0].messageText().find("is used instead"), std::string::npos);
  EXPECT_EQ(voice.pocketSphinxModel().acousticModelDir, SpeechModelPaths::debianDefault().acousticModelDir);
  ASSERT_TRUE(voice.context()->waitUntilReady(std::chrono::seconds(15)));
  ASSERT_TRUE(voice.grammarLoaded());
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(late.startUp.size(), 1u);
}

// The model adapted to the user's voice: used when intact; when damaged,
// reported as a damaged shipped model is and the standard model used.
TEST_F(VoiceInputTest, TheUsersIntactModelIsUsedWithoutAReport) {
  const std::string own = dirPath() + "/user-model";
  std::filesystem::copy(SpeechModelPaths::debianDefault().acousticModelDir, own);
  VoiceInputSettings settings = fakeDevice();
  settings.userModelDir = own;
  VoiceInput voice(messages, settings);
  LateFailures late(voice);
  voice.startUp(dirPath());
  EXPECT_EQ(voice.pocketSphinxModel().acousticModelDir, own);
  ASSERT_TRUE(voice.context()->waitUntilReady(std::chrono::seconds(15)));
  EXPECT_TRUE(late.startUp.empty());
}

TEST_F(VoiceInputTest, TheUsersDamagedModelIsReportedAndTheStandardOneUsed) {
  const std::string own = dirPath() + "/user-model";
  std::filesystem::copy(SpeechModelPaths::debianDefault().acousticModelDir, own);
  std::filesystem::resize_file(own + "/means", 1000);
  VoiceInputSettings settings = fakeDevice();
  settings.userModelDir = own;
  VoiceInput voice(messages, settings);
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_EQ(late.startUp.size(), 1u);
  EXPECT_EQ(late.startUp[0].number(), toInt(ErrorNumber::ModelDamaged));
  EXPECT_NE(late.startUp[0].messageText().find(own + "/means"), std::string::npos) << late.startUp[0].messageText();
  EXPECT_NE(late.startUp[0].messageText().find("is used instead"), std::string::npos);
  EXPECT_EQ(voice.pocketSphinxModel().acousticModelDir, SpeechModelPaths::debianDefault().acousticModelDir);
  ASSERT_TRUE(voice.context()->waitUntilReady(std::chrono::seconds(15)));
}

// A user's model that passes the file checks but that the library refuses
// to load: the standard model is loaded in its place, the user is told which
// model is in use, and voice input works.
TEST_F(VoiceInputTest, AUsersModelTheRecogniserRefusesGivesWayToTheStandardOne) {
  namespace fs = std::filesystem;
  const std::string own = dirPath() + "/user-model";
  const std::string other = "/usr/share/pocketsphinx/test/data/an4_ci_cont";
  const struct {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"another front end", [&] { std::ofstream(own + "/feat.params", std::ios::app) << "-feat s2_4x\n"; }},
      {"another sample rate", [&] { std::ofstream(own + "/feat.params", std::ios::app) << "-samprate 8000\n"; }},
      {"another model's Gaussians",
       [&] {
         for (const char* file : {"means", "variances"}) {
           fs::copy_file(other + "/" + file, own + "/" + file, fs::copy_options::overwrite_existing);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(own);
    fs::copy(SpeechModelPaths::debianDefault().acousticModelDir, own);
    c.damage();
    ASSERT_NO_THROW((SpeechModelPaths{own, SpeechModelPaths::debianDefault().dictionaryPath}.check()));
    VoiceInputSettings settings = fakeDevice();
    settings.userModelDir = own;
    VoiceInput voice(messages, settings);
    LateFailures late(voice);
    voice.startUp(dirPath());
    ASSERT_TRUE(voice.context()->waitUntilReady(std::chrono::seconds(30)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !late.startUp.empty(); }, 5000));
    EXPECT_EQ(late.startUp.size(), 1u);
    EXPECT_EQ(late.startUp[0].number(), toInt(ErrorNumber::EngineFailed));
    EXPECT_NE(late.startUp[0].messageText().find(own), std::string::npos) << late.startUp[0].messageText();
    EXPECT_NE(late.startUp[0].messageText().find("the model of " + SpeechModelPaths::debianDefault().acousticModelDir +
                                                 " is used instead"),
              std::string::npos)
        << late.startUp[0].messageText();
    EXPECT_EQ(voice.pocketSphinxModel().acousticModelDir, SpeechModelPaths::debianDefault().acousticModelDir);
    EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
    EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
    QTest::qWait(100);
    EXPECT_EQ(late.startUp.size(), 1u);
    EXPECT_TRUE(okBoxTexts(messages).empty());
  }
}

// A user's model the file checks cannot tell is broken and on which the
// recogniser's library ends the process (mixture weights whose header the
// model-file fuzzer garbled): the calculator stays, tells the user, and
// listens with the standard model.
TEST_F(VoiceInputTest, AUsersModelTheLibraryWouldEndTheProgramOverGivesWayToTheStandardOne) {
  namespace fs = std::filesystem;
  const std::string own = dirPath() + "/user-model";
  fs::copy(SpeechModelPaths::debianDefault().acousticModelDir, own);
  fs::copy_file(ORVIM_SOURCE_DIR "/tests/voice/data/sendump-the-library-exits-over", own + "/sendump",
                fs::copy_options::overwrite_existing);
  ASSERT_NO_THROW((SpeechModelPaths{own, SpeechModelPaths::debianDefault().dictionaryPath}.check()));
  VoiceInputSettings settings = fakeDevice();
  settings.userModelDir = own;
  VoiceInput voice(messages, settings);
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_TRUE(voice.context()->waitUntilReady(std::chrono::seconds(30)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.startUp.empty(); }, 5000));
  EXPECT_EQ(late.startUp[0].number(), toInt(ErrorNumber::EngineFailed));
  EXPECT_NE(late.startUp[0].messageText().find(own), std::string::npos) << late.startUp[0].messageText();
  EXPECT_NE(late.startUp[0].messageText().find("is used instead"), std::string::npos) << late.startUp[0].messageText();
  EXPECT_EQ(voice.pocketSphinxModel().acousticModelDir, SpeechModelPaths::debianDefault().acousticModelDir);
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
}

// A sound server that accepts connections and never answers: the listening
// socket's backlog takes the connection, nothing ever reads it.
class StuckSoundServer : public VoiceInputTest {
protected:
  void SetUp() override {
    VoiceInputTest::SetUp();
    m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(m_socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dirPath() + "/native";
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(m_socket, 16), 0);
    ASSERT_EQ(setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1), 0);
  }
  void TearDown() override {
    unsetenv("PULSE_SERVER");
    if (m_socket >= 0) ::close(m_socket);
  }
  VoiceInputSettings soundServer(std::chrono::milliseconds timeout) {
    VoiceInputSettings settings;
    settings.microphone = [timeout] { return std::make_unique<PulseAudioSource>("Orvim tests", timeout); };
    return settings;
  }

  // Runs the event loop until done() and returns the longest time the
  // loop went without handling a 10 ms timer.
  static std::chrono::milliseconds worstResponse(const std::function<bool()>& done, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    Clock::duration worst{};
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      worst = std::max(worst, now - last);
      last = now;
    });
    ticks.start();
    EXPECT_TRUE(QTest::qWaitFor(done, timeoutMs));
    worst = std::max(worst, Clock::now() - last);
    return std::chrono::duration_cast<std::chrono::milliseconds>(worst);
  }

  int m_socket = -1;
};

TEST_F(StuckSoundServer, TheUiThreadKeepsAnsweringAndTheFailureArrives) {
  VoiceInput voice(messages, soundServer(std::chrono::milliseconds(1500)));
  LateFailures late(voice);
  const auto before = std::chrono::steady_clock::now();
  voice.startUp(dirPath());
  const auto startUp = std::chrono::steady_clock::now() - before;
  EXPECT_LT(startUp, std::chrono::milliseconds(1000));
  const auto worst = worstResponse([&] { return !late.startUp.empty(); }, 20000);
  EXPECT_LT(worst, std::chrono::milliseconds(100));
  ASSERT_EQ(late.startUp.size(), 1u);
  EXPECT_EQ(late.startUp[0].number(), toInt(ErrorNumber::AudioDeviceUnavailable));
  EXPECT_EQ(late.startUp[0].messageText(),
            "No audio capture device could be opened: the sound server did not answer within 1500 ms; voice input is off");
  std::printf("worst response of the UI thread during start-up against a stuck sound server: %lld ms\n",
              static_cast<long long>(worst.count()));

  // A click on "Start Voice Recognition" returns at once; the failure
  // follows as the switch's message, with the caption put back.
  const auto clicked = std::chrono::steady_clock::now();
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::milliseconds(100));
  const auto worstAfterClick = worstResponse([&] { return !late.captions.empty(); }, 10000);
  EXPECT_LT(worstAfterClick, std::chrono::milliseconds(100));
  EXPECT_EQ(late.captions, std::vector<std::string>{kStartVoiceCaption});
  EXPECT_EQ(okBoxTexts(messages),
            std::vector<std::string>{std::string(kSwitchFailure) +
                                     "\n\nNo audio capture device could be opened: the sound server did not "
                                     "answer within 1500 ms."});
  std::printf("worst response of the UI thread after a click against a stuck sound server: %lld ms\n",
              static_cast<long long>(worstAfterClick.count()));
}

// No sound server at all: the report names it, and the switch's message says
// it after its fixed sentence.
TEST_F(VoiceInputTest, WithoutASoundServerTheMessagesSaySo) {
  ASSERT_EQ(setenv("PULSE_SERVER", ("unix:" + dirPath() + "/no-server-here").c_str(), 1), 0);
  // Keeps the library from starting a server of its own.
  ASSERT_EQ(setenv("PULSE_CLIENTCONFIG", (dirPath() + "/client.conf").c_str(), 1), 0);
  {
    QFile config(QString::fromStdString(dirPath() + "/client.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("autospawn = no\n");
  }
  VoiceInputSettings settings;
  settings.microphone = [] { return std::make_unique<PulseAudioSource>("Orvim tests"); };
  VoiceInput voice(messages, settings);
  LateFailures late(voice);
  voice.startUp(dirPath());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.startUp.empty(); }, 15000));
  const std::string cause = "No audio capture device could be opened: no sound server is running (PulseAudio or PipeWire)";
  EXPECT_EQ(late.startUp[0].messageText(), cause + "; voice input is off");
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.captions.empty(); }, 10000));
  EXPECT_EQ(okBoxTexts(messages), std::vector<std::string>{std::string(kSwitchFailure) + "\n\n" + cause + "."});
  unsetenv("PULSE_SERVER");
  unsetenv("PULSE_CLIENTCONFIG");
}

TEST(PulseAudioSource, TheLibrarysCodesBecomeCausesAPersonCanActOn) {
  const auto strError = [](int) -> const char* { return "library text"; };
  EXPECT_EQ(PulseAudioSource::openFailureCause(PA_ERR_CONNECTIONREFUSED, strError),
            "no sound server is running (PulseAudio or PipeWire)");
  EXPECT_EQ(PulseAudioSource::openFailureCause(PA_ERR_NOENTITY, strError),
            "the sound server has no microphone (no capture device is connected or chosen)");
  EXPECT_EQ(PulseAudioSource::openFailureCause(PA_ERR_ACCESS, strError), "the sound server refused this program access");
  EXPECT_EQ(PulseAudioSource::openFailureCause(PA_ERR_PROTOCOL, strError), "library text");
}

// Stopping, or ending voice input, while the server is still being waited
// for gives the attempt up at once: no report, no wait for the timeout.
TEST_F(StuckSoundServer, StopAndShutdownDuringTheOpenDoNotWaitForTheServer) {
  auto voice = std::make_unique<VoiceInput>(messages, soundServer(std::chrono::seconds(20)));
  LateFailures late(*voice);
  voice->startUp(dirPath());
  ASSERT_TRUE(voice->context()->waitUntilReady(std::chrono::seconds(15)));
  QTest::qWait(200);  // the worker is now waiting for the server
  EXPECT_EQ(voice->labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(voice->labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
  QTest::qWait(500);
  EXPECT_TRUE(late.startUp.empty());
  EXPECT_TRUE(late.captions.empty());
  const auto before = std::chrono::steady_clock::now();
  voice.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
}

// Said in one breath, a phrase inside an expression arrives as the phrases
// in order, each a recognition of its own, as if said with pauses between.
TEST_F(VoiceInputTest, OneBreathDeliversEachPhraseInOrder) {
  const std::string clip = speechtest::synthesise(dirPath(), "flite", "rms", "two to the power of three equals");
  VoiceInput voice(messages, wavMicrophone(clip));
  std::vector<std::string> phrases;
  std::vector<bool> continues;
  QObject::connect(&voice, &VoiceInput::recognized, [&](const std::string& text, bool continuesUtterance) {
    phrases.push_back(text);
    continues.push_back(continuesUtterance);
  });
  QSignalSpy spy(&voice, &VoiceInput::recognized);
  voice.startUp(dirPath());
  for (int waited = 0; spy.count() < 3 && waited < 15; ++waited) spy.wait(1000);
  EXPECT_EQ(phrases, (std::vector<std::string>{"two", "to the power of", "three equals"}));
  // The later phrases say they belong to the first one's utterance.
  EXPECT_EQ(continues, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(okBoxTexts(messages).empty());
}

}  // namespace
