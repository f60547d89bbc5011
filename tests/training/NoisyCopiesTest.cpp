// Noisy copies of a take: the noise sits at its ratio under the take's
// speech (not under its silence too), has its colour, is the same for the
// same seed, and a loud take clips instead of wrapping round.
#include "training/NoisyCopies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvim {
namespace {

// Half a second of silence, a second of a 440 Hz tone of the given
// amplitude, half a second of silence.
std::vector<std::int16_t> toneTake(double amplitude) {
  std::vector<std::int16_t> take(8000, 0);
  for (int i = 0; i < 16000; ++i) {
    take.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * 440.0 * i / 16000.0))));
  }
  take.insert(take.end(), 8000, 0);
  return take;
}

double rmsOf(const std::vector<double>& v) {
  double sum = 0.0;
  for (const double x : v) sum += x * x;
  return std::sqrt(sum / static_cast<double>(v.size()));
}

std::vector<double> addedNoise(const std::vector<std::int16_t>& take, const std::vector<std::int16_t>& copy) {
  std::vector<double> noise(take.size());
  for (std::size_t i = 0; i < take.size(); ++i) noise[i] = static_cast<double>(copy[i]) - take[i];
  return noise;
}

TEST(NoisyCopies, SpeechLevelLeavesTheSilenceOut) {
  EXPECT_NEAR(speechRms(toneTake(1000.0)), 1000.0 / std::sqrt(2.0), 2.0);
  EXPECT_EQ(speechRms({}), 0.0);
}

TEST(NoisyCopies, NoiseSitsAtItsRatioUnderTheSpeech) {
  const auto take = toneTake(3000.0);
  for (const NoisyCopy& copy : defaultNoisyCopies()) {
    const double snr = 20.0 * std::log10(speechRms(take) / rmsOf(addedNoise(take, withNoise(take, copy, 7))));
    EXPECT_NEAR(snr, copy.snrDb, 0.3) << copy.name();
  }
}

TEST(NoisyCopies, ColoursDifferInTheirHighFrequencies) {
  // The first difference of white noise has twice its variance; pink noise,
  // its energy in the low frequencies, changes far less from sample to sample.
  const auto slope = [](const std::vector<double>& n) {
    std::vector<double> d(n.size() - 1);
    for (std::size_t i = 1; i < n.size(); ++i) d[i - 1] = n[i] - n[i - 1];
    return rmsOf(d) / rmsOf(n);
  };
  // The level follows the take's, so the take carries a little tone.
  auto take = toneTake(3000.0);
  const auto white = addedNoise(take, withNoise(take, {NoiseColour::White, 10.0}, 3));
  const auto pink = addedNoise(take, withNoise(take, {NoiseColour::Pink, 10.0}, 3));
  EXPECT_NEAR(slope(white), std::sqrt(2.0), 0.1);
  EXPECT_LT(slope(pink), 0.8);
}

TEST(NoisyCopies, TheSameSeedGivesTheSameNoise) {
  const auto take = toneTake(3000.0);
  const NoisyCopy copy{NoiseColour::Pink, 20.0};
  EXPECT_EQ(withNoise(take, copy, 11), withNoise(take, copy, 11));
  EXPECT_NE(withNoise(take, copy, 11), withNoise(take, copy, 12));
}

TEST(NoisyCopies, ALoudTakeClipsInsteadOfWrapping) {
  const auto take = toneTake(32767.0);
  const auto copy = withNoise(take, {NoiseColour::White, 10.0}, 5);
  for (std::size_t i = 0; i < take.size(); ++i) {
    // Near the peaks the noise can only push towards full scale, never past
    // it to the other sign.
    if (take[i] > 30000) {
      ASSERT_GT(copy[i], 0) << i;
    }
    if (take[i] < -30000) {
      ASSERT_LT(copy[i], 0) << i;
    }
  }
}

TEST(NoisyCopies, NamesGiveColourAndRatio) {
  std::vector<std::string> names;
  for (const NoisyCopy& copy : defaultNoisyCopies()) names.push_back(copy.name());
  EXPECT_EQ(names, (std::vector<std::string>{"white20", "pink20", "white10"}));
}

TEST(NoisyCopies, ListsReadAsTheCommandLineWritesThem) {
  const auto parsed = parseNoisyCopies("white20,pink15,white-5");
  ASSERT_TRUE(parsed.has_value());
  std::vector<std::string> names;
  for (const NoisyCopy& copy : *parsed) names.push_back(copy.name());
  EXPECT_EQ(names, (std::vector<std::string>{"white20", "pink15", "white-5"}));
  for (const char* bad : {"", "white", "white20,", ",pink10", "brown20", "white2x", "pink-", "white61", "white-21",
                          "White20", "white 20"}) {
    EXPECT_FALSE(parseNoisyCopies(bad).has_value()) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace orvim
