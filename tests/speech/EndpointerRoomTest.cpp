// The endpointer in a room: backgrounds that rise, rumble or fluctuate, and
// speech longer than an utterance may be; the streaming recogniser when
// decoding falls behind the stream.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/Endpointer.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/StreamingRecognizer.h"
#include "tests/speech/ShippedRecogniser.h"

using namespace orvim;

namespace {

constexpr double kRate = 16000.0;

// A signal built piece by piece: noise, tones and "syllables" at given
// levels, added onto one track.
class Track {
public:
  explicit Track(double seconds) : m_samples(static_cast<std::size_t>(seconds * kRate), 0.0) {}

  // Uniform white noise of the given RMS.
  Track& noise(double from, double to, double rms, std::uint32_t seed = 11) {
    for (std::size_t i = index(from); i < index(to); ++i) {
      seed = seed * 1664525u + 1013904223u;
      m_samples[i] += rms * 1.732 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
    }
    return *this;
  }
  Track& tone(double from, double to, double hz, double amplitude) {
    for (std::size_t i = index(from); i < index(to); ++i) {
      m_samples[i] += amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
    }
    return *this;
  }
  // Speech-like: a 300 Hz tone with harmonics, in syllables of 200 ms with
  // 80 ms gaps, except where a pause is asked for.
  Track& syllables(double from, double to, double amplitude, double pauseAt = -1.0, double pauseSeconds = 0.0) {
    for (double t = from; t + 0.2 <= to; t += 0.28) {
      if (pauseAt >= 0.0 && t >= pauseAt && t < pauseAt + pauseSeconds) continue;
      tone(t, t + 0.2, 300.0, amplitude).tone(t, t + 0.2, 900.0, amplitude / 2).tone(t, t + 0.2, 1500.0, amplitude / 4);
    }
    return *this;
  }
  // Music-like: notes of 150 to 600 ms at levels 12 dB apart, with a short
  // silence between some of them.
  Track& notes(double from, double to, double amplitude, std::uint32_t seed = 5) {
    const double pitches[] = {262, 330, 392, 440, 523, 659};
    for (double t = from; t < to;) {
      seed = seed * 1664525u + 1013904223u;
      const double length = 0.15 + 0.45 * static_cast<double>(seed >> 24) / 256.0;
      const double level = (seed >> 9) % 2 == 0 ? amplitude : amplitude / 4;
      const double pitch = pitches[(seed >> 12) % 6];
      const double end = std::min(to, t + length);
      tone(t, end, pitch, level).tone(t, end, pitch * 2, level / 2);
      t = end + ((seed >> 14) % 3 == 0 ? 0.05 : 0.0);
    }
    return *this;
  }

  std::vector<std::int16_t> samples() const {
    std::vector<std::int16_t> out;
    for (double v : m_samples) out.push_back(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
    return out;
  }

private:
  std::size_t index(double t) const { return std::min(m_samples.size(), static_cast<std::size_t>(t * kRate)); }
  std::vector<double> m_samples;
};

std::vector<Endpointer::Segment> cut(const std::vector<std::int16_t>& audio, EndpointerSettings settings = {}) {
  Endpointer endpointer(settings);
  std::vector<Endpointer::Segment> segments;
  for (std::size_t pos = 0; pos < audio.size(); pos += 800) {
    endpointer.feed(audio.data() + pos, std::min<std::size_t>(800, audio.size() - pos), segments);
  }
  endpointer.flush(segments);
  return segments;
}

double seconds(std::size_t sample) { return static_cast<double>(sample) / kRate; }

// The segments that overlap [from, to].
std::vector<Endpointer::Segment> within(const std::vector<Endpointer::Segment>& segments, double from, double to) {
  std::vector<Endpointer::Segment> out;
  for (const auto& s : segments) {
    const double start = seconds(s.startSample);
    const double end = seconds(s.startSample + s.samples.size());
    if (end > from && start < to) out.push_back(s);
  }
  return out;
}

// Each background, alone for 20 s and then with an utterance 20 dB above
// its RMS: after the first seconds the background alone is no speech, and
// the utterance is found whole.
struct Background {
  const char* name;
  void (*add)(Track&, double from, double to);
};

void PrintTo(const Background& b, std::ostream* os) { *os << b.name; }

void quiet(Track& t, double from, double to) { t.noise(from, to, 3.0); }
void pink(Track& t, double from, double to) { t.noise(from, to, 300.0); }
void rumble(Track& t, double from, double to) { t.noise(from, to, 30.0).tone(from, to, 50.0, 6000.0).tone(from, to, 90.0, 3000.0); }
void music(Track& t, double from, double to) { t.noise(from, to, 10.0).notes(from, to, 600.0); }
void talker(Track& t, double from, double to) { t.noise(from, to, 10.0).syllables(from, to, 500.0); }

class RoomBackgrounds : public ::testing::TestWithParam<Background> {};

TEST_P(RoomBackgrounds, BackgroundAloneIsNoSpeechAndAnUtteranceOverItIsFoundWhole) {
  Track track(26.0);
  GetParam().add(track, 0.0, 26.0);
  // The user: 2 s of syllables, well above the background.
  track.syllables(22.0, 24.0, 6000.0);
  const auto segments = cut(track.samples());
  // Three seconds to learn the room; none of it after that is speech.
  EXPECT_TRUE(within(segments, 3.0, 21.5).empty()) << within(segments, 3.0, 21.5).size() << " segments";
  const auto found = within(segments, 22.0, 24.0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LE(seconds(found[0].startSample), 22.0);
  EXPECT_NEAR(seconds(found[0].speechEndSample), 23.88, 0.05);  // the last syllable's end
}

INSTANTIATE_TEST_SUITE_P(Endpointer, RoomBackgrounds,
                         ::testing::Values(Background{"quiet", quiet}, Background{"pink", pink},
                                           Background{"rumble", rumble}, Background{"music", music},
                                           Background{"talker", talker}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Endpointer, FollowsABackgroundThatStepsUpAndFindsSpeechOverIt) {
  Track track(40.0);
  track.noise(0.0, 10.0, 3.0).noise(10.0, 40.0, 600.0);  // +46 dB at 10 s
  track.syllables(34.0, 36.0, 6000.0);
  const auto segments = cut(track.samples());
  // At most one stretch of the step is taken for speech, and it is over
  // within a few seconds: the stream is not cut into maximum-length pieces.
  const auto step = within(segments, 10.0, 33.5);
  ASSERT_LE(step.size(), 1u);
  if (!step.empty()) {
    EXPECT_LT(seconds(step[0].samples.size()), 4.0);
  }
  const auto found = within(segments, 34.0, 36.0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(seconds(found[0].speechEndSample), 35.88, 0.05);
}

TEST(Endpointer, SplitsLongSpeechAtItsPauseAndKeepsEverySample) {
  Track track(16.0);
  track.noise(0.0, 16.0, 3.0);
  // 12 s of speech with one pause of 0.36 s at 6.52 s (before the 8 s
  // limit), too short to end the utterance with this hangover.
  track.syllables(1.0, 13.0, 6000.0, 6.4, 0.3);
  const auto audio = track.samples();
  EndpointerSettings settings;
  settings.hangoverFrames = 50;
  const auto segments = cut(audio, settings);
  ASSERT_EQ(segments.size(), 2u);
  const double cutAt = seconds(segments[1].startSample);
  EXPECT_GT(cutAt, 6.55);
  EXPECT_LT(cutAt, 6.8);
  // The two pieces meet exactly and hold the stream's samples.
  EXPECT_EQ(segments[0].startSample + segments[0].samples.size(), segments[1].startSample);
  for (const auto& s : segments) {
    EXPECT_EQ(s.samples.size(), s.frameEnergyDb.size() * 160);
    EXPECT_TRUE(std::equal(s.samples.begin(), s.samples.end(), audio.begin() + static_cast<std::ptrdiff_t>(s.startSample)));
  }
  // The last syllable (12.76 to 12.96 s) is inside the second piece. (Its
  // end may be taken a little early: after seconds of the user's own speech
  // the room's level has risen towards it, and the hangover keeps the audio.)
  EXPECT_GT(segments[1].startSample + segments[1].samples.size(), static_cast<std::size_t>(12.96 * kRate));
  EXPECT_GT(seconds(segments[1].speechEndSample), 12.7);
}

// Ten utterances of a second each, two seconds apart.
std::vector<std::int16_t> tenUtterances() {
  Track track(21.0);
  track.noise(0.0, 21.0, 3.0);
  for (int i = 0; i < 10; ++i) track.syllables(1.0 + 2.0 * i, 2.0 + 2.0 * i, 6000.0);
  return track.samples();
}

class Streaming : public ::testing::Test {
protected:
  PocketSphinxEngine& engine = *speechtest::ShippedRecogniser::get().engine;
  std::shared_ptr<const CommandGrammar> grammar = speechtest::ShippedRecogniser::get().grammar;
};

// The first decoding is held until the whole stream has been fed: feeding
// never waits for it, the utterances that went stale meanwhile are dropped,
// and the newest is still decoded.
TEST_F(Streaming, CaptureNeverWaitsForDecodingAndStaleUtterancesAreDropped) {
  RecognitionPipeline pipeline(engine, grammar);
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::vector<std::size_t> starts;
  StreamingRecognizer stream(pipeline, [&](const UtteranceOutcome& outcome) {
    std::unique_lock lock(mutex);
    starts.push_back(outcome.startSample);
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  const auto audio = tenUtterances();
  const auto feed = [&](std::size_t from, std::size_t to) {
    for (std::size_t pos = from; pos < to; pos += 800) stream.feed(audio.data() + pos, std::min<std::size_t>(800, to - pos));
  };
  // The first utterance (and its end) goes in, and its decoding is held.
  const std::size_t firstPart = 2 * 16000 + 8000;
  feed(0, firstPart);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return !starts.empty(); }));
  }
  // The rest of the stream while the decoder is held.
  auto fed = std::async(std::launch::async, [&] { feed(firstPart, audio.size()); });
  ASSERT_EQ(fed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "feeding waited for decoding";
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  stream.finish();
  std::lock_guard lock(mutex);
  ASSERT_GE(starts.size(), 2u);
  EXPECT_GT(stream.droppedUtterances(), 0u);
  EXPECT_EQ(starts.size() + stream.droppedUtterances(), 10u);
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  EXPECT_NEAR(seconds(starts.front()), 0.6, 0.05);  // the first, held
  EXPECT_NEAR(seconds(starts.back()), 18.6, 0.05);  // the newest
}

TEST_F(Streaming, LosslessDeliversEveryUtteranceInOrder) {
  RecognitionPipeline pipeline(engine, grammar);
  std::vector<std::size_t> starts;
  StreamingSettings settings;
  settings.lossless = true;
  settings.maximumQueuedSeconds = 2.0;  // room for one utterance at a time
  StreamingRecognizer stream(pipeline, [&](const UtteranceOutcome& outcome) { starts.push_back(outcome.startSample); },
                             settings);
  const auto audio = tenUtterances();
  for (std::size_t pos = 0; pos < audio.size(); pos += 800) {
    stream.feed(audio.data() + pos, std::min<std::size_t>(800, audio.size() - pos));
  }
  stream.finish();
  ASSERT_EQ(starts.size(), 10u);
  EXPECT_EQ(stream.droppedUtterances(), 0u);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(seconds(starts[static_cast<std::size_t>(i)]), 0.6 + 2.0 * i, 0.05);
}

}  // namespace
