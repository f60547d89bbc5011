// Voice input as the main window uses it: start-up, LoadGrammar, the voice
// switch and its failure message, and Recognition delivered on the UI thread
// from a WAV file played as the microphone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/OrvimError.h"
#include "platform/speech/SpeechErrors.h"
#include "platform/speech/WavFileSource.h"
#include "tests/support/FakeServices.h"
#include "tests/voice/Synthesise.h"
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
    if (!*m_opens) throw OrvimError(toInt(SpeechErrorNumber::AudioDeviceUnavailable), "No audio capture device");
  }
  std::size_t read(std::int16_t* buffer, std::size_t n) override {
    QThread::msleep(10);
    if (m_readsLeft-- == 0) throw OrvimError(toInt(SpeechErrorNumber::AudioDeviceFailed), "device gone");
    std::fill(buffer, buffer + n, std::int16_t{0});
    return n;
  }
  void close() override {}

private:
  std::shared_ptr<std::atomic<bool>> m_opens;
  int m_readsLeft;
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

TEST_F(VoiceInputTest, NoCaptureDeviceFailsStartUpAndLaterSwitching) {
  *opens = false;
  VoiceInput voice(messages, fakeDevice());
  try {
    voice.startUp(dirPath());
    FAIL() << "started";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), toInt(SpeechErrorNumber::AudioDeviceUnavailable));
  }
  // The grammar itself loaded: pausing works, listening again cannot.
  ASSERT_TRUE(voice.grammarLoaded());
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStartVoiceCaption);
  EXPECT_EQ(okBoxTexts(messages), std::vector<std::string>{kSwitchFailure});
  *opens = true;
  EXPECT_EQ(voice.labelSwitchClick(kStartVoiceCaption), kStopVoiceCaption);
}

TEST_F(VoiceInputTest, DeviceFailingWhileListeningIsReportedAtTheNextSwitch) {
  VoiceInput voice(messages, fakeDevice(5));
  voice.startUp(dirPath());
  ASSERT_TRUE(voice.context()->waitUntilReady(std::chrono::seconds(10)));
  QThread::msleep(300);  // the fake device fails after 50 ms of audio
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStopVoiceCaption);
  EXPECT_EQ(okBoxTexts(messages), std::vector<std::string>{kSwitchFailure});
  EXPECT_EQ(voice.labelSwitchClick(kStopVoiceCaption), kStartVoiceCaption);
}

TEST_F(VoiceInputTest, WavMicrophoneDeliversThePhraseOnTheUiThread) {
  const std::string clips = dirPath() + "/clips";
  ASSERT_EQ(std::system(("bash " ORVIM_SOURCE_DIR "/tools/make-test-audio " + clips).c_str()), 0);
  ASSERT_EQ(setenv("ORVIM_MIC_WAV", (clips + "/five-plus-three-equals.wav").c_str(), 1), 0);
  VoiceInput voice(messages);
  std::vector<std::string> phrases;
  QObject::connect(&voice, &VoiceInput::recognized, [&](const std::string& text) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    phrases.push_back(text);
  });
  QSignalSpy spy(&voice, &VoiceInput::recognized);
  voice.startUp(dirPath());
  unsetenv("ORVIM_MIC_WAV");
  ASSERT_TRUE(spy.wait(15000));
  EXPECT_EQ(phrases, std::vector<std::string>{"five plus three equals"});
  EXPECT_TRUE(okBoxTexts(messages).empty());
}

// Said in one breath, a phrase inside an expression arrives as the phrases
// in order, each a recognition of its own, as if said with pauses between.
TEST_F(VoiceInputTest, OneBreathDeliversEachPhraseInOrder) {
  const std::string clip = speechtest::synthesise(dirPath(), "flite", "rms", "two to the power of three equals");
  ASSERT_EQ(setenv("ORVIM_MIC_WAV", clip.c_str(), 1), 0);
  VoiceInput voice(messages);
  std::vector<std::string> phrases;
  QObject::connect(&voice, &VoiceInput::recognized, [&](const std::string& text) { phrases.push_back(text); });
  QSignalSpy spy(&voice, &VoiceInput::recognized);
  voice.startUp(dirPath());
  unsetenv("ORVIM_MIC_WAV");
  for (int waited = 0; spy.count() < 3 && waited < 15; ++waited) spy.wait(1000);
  EXPECT_EQ(phrases, (std::vector<std::string>{"two", "to the power of", "three equals"}));
  EXPECT_TRUE(okBoxTexts(messages).empty());
}

}  // namespace
