#include "training/TakeCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "speech/AudioSource.h"
#include "speech/WavFile.h"

namespace orvim {

namespace {

// 10 ms frames, as the endpointer's.
constexpr int kFrameMs = 10;
// A take whose loudest frame stays below this is silent whatever the
// background: the synthetic takes' speech peaks at -6 dBFS, quiet recorded
// speech around -30, a muted microphone's noise floor lies below -60.
constexpr double kSilentPeakDb = -50.0;
// Nor is anything heard when the loudest frame rises less than this above
// the background (steady noise, a fan, hum).
constexpr double kSilentRiseDb = 10.0;
// Speech is the frames louder than the background by this, or than the
// loudest frame less this, whichever is higher.
constexpr double kSpeechOverBackgroundDb = 12.0;
constexpr double kSpeechBelowPeakDb = 35.0;
// Full scale, and the share of the speech's samples at it that makes a take
// clipped. Synthetic takes peaking at -6 dBFS, raised by 6 and 7 dB, touch
// full scale once or twice (0.003% of their speech); raised by 8, 9 and 10 dB
// (2 to 4 dB over) 0.07 to 0.24%, 0.26 to 0.47% and 0.6 to 0.8%.
constexpr int kFullScale = 32700;
constexpr double kClippedShare = 0.001;
// How long the speech of a phrase lasts. Measured on takes of the training
// phrases by four flite voices and by espeak-ng at 175 and 260 words a
// minute: at least 0.14 s a word and 0.25 s for one word, at most 0.58 s a
// word, and the speech never longer than the phrase's words in seconds less
// 0.4. People read slower and with pauses; far below or above the bounds is a
// take of something else: a click, a cough, speech that ran on.
constexpr double kShortestSpeechSeconds = 0.1;
constexpr double kShortestSecondsPerWord = 0.06;
constexpr double kLongestSpeechSeconds = 2.0;
constexpr double kLongestSecondsPerWord = 0.8;
// The whole take, silence included: the recording left running. At most
// 15 s whatever the phrase (the longest training phrase has 9 words).
constexpr double kLongestTakeSeconds = 4.0;
constexpr double kLongestTakeSecondsPerWord = 1.0;
constexpr double kLongestTakeAtAll = 15.0;
// Without the phrase's length: the longest phrase of the grammar's kind.
constexpr int kAssumedMostWords = 10;
constexpr double kShortestTakeSeconds = 0.3;

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

TakeVerdict verdict(TakeProblem problem, std::string message) { return {problem, std::move(message)}; }

double percentileOf(std::vector<double> v, double q) {
  if (v.empty()) return -120.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

TakeVerdict checkTake(std::span<const std::int16_t> samples, int sampleRate, int channels, int phraseWords) {
  if (sampleRate != AudioSource::kSampleRate || channels != 1) {
    return verdict(TakeProblem::NotMono16k,
                   "The take is not 16 kHz mono: it is " + std::to_string(sampleRate) + " Hz with " +
                       std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") +
                       ". Record from the capture device at 16 kHz, one channel.");
  }
  const double rate = sampleRate;
  const double total = static_cast<double>(samples.size()) / rate;
  if (total < kShortestTakeSeconds) {
    return verdict(TakeProblem::TooShort, "The take is far too short: it lasts " + seconds(total) +
                                              ", too little for any phrase. Record the whole phrase.");
  }
  const std::size_t frameLength = static_cast<std::size_t>(sampleRate / 1000 * kFrameMs);
  std::vector<double> frameDb;
  for (std::size_t at = 0; at + frameLength <= samples.size(); at += frameLength) {
    double sum = 0.0;
    for (std::size_t i = at; i < at + frameLength; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    frameDb.push_back(10.0 * std::log10(sum / static_cast<double>(frameLength) / (32768.0 * 32768.0) + 1e-12));
  }
  const double peak = *std::max_element(frameDb.begin(), frameDb.end());
  const double background = percentileOf(frameDb, 0.1);
  if (peak < kSilentPeakDb || peak - background < kSilentRiseDb) {
    return verdict(TakeProblem::Silent,
                   "The take is silent: nothing louder than the background was heard. Check the microphone and "
                   "speak closer.");
  }
  const double speechDb = std::max(background + kSpeechOverBackgroundDb, peak - kSpeechBelowPeakDb);
  std::size_t first = frameDb.size();
  std::size_t last = 0;
  for (std::size_t f = 0; f < frameDb.size(); ++f) {
    if (frameDb[f] >= speechDb) {
      first = std::min(first, f);
      last = f;
    }
  }
  const std::size_t speechBegin = first * frameLength;
  const std::size_t speechEnd = (last + 1) * frameLength;
  std::size_t atFullScale = 0;
  for (std::size_t i = speechBegin; i < speechEnd; ++i) {
    if (samples[i] >= kFullScale || samples[i] <= -kFullScale) ++atFullScale;
  }
  const double clippedShare = static_cast<double>(atFullScale) / static_cast<double>(speechEnd - speechBegin);
  if (clippedShare > kClippedShare) {
    char share[32];
    std::snprintf(share, sizeof share, "%.1f%%", 100.0 * clippedShare);
    return verdict(TakeProblem::Clipped, std::string("The take is clipped: ") + share +
                                             " of the speech is at full scale, so the recording was too loud. "
                                             "Turn the input level down or speak farther from the microphone.");
  }
  const int words = phraseWords > 0 ? phraseWords : kAssumedMostWords;
  const double speech = static_cast<double>(speechEnd - speechBegin) / rate;
  const double longestTake = std::min(kLongestTakeAtAll, kLongestTakeSeconds + kLongestTakeSecondsPerWord * words);
  const double longestSpeech = kLongestSpeechSeconds + kLongestSecondsPerWord * words;
  if (total > longestTake) {
    return verdict(TakeProblem::TooLong, "The take is far too long: it lasts " + seconds(total) +
                                             " where this phrase needs at most " + seconds(longestTake) +
                                             ". Stop the recording once the phrase is said.");
  }
  if (speech > longestSpeech) {
    return verdict(TakeProblem::TooLong, "The take is far too long: the sound lasts " + seconds(speech) +
                                             " where this phrase takes at most " + seconds(longestSpeech) +
                                             ". Say only the phrase, in a quiet room.");
  }
  const double shortestSpeech = phraseWords > 0 ? kShortestSpeechSeconds + kShortestSecondsPerWord * phraseWords
                                                : kShortestSpeechSeconds;
  if (speech < shortestSpeech) {
    return verdict(TakeProblem::TooShort, "The take is far too short: the sound lasts " + seconds(speech) +
                                              " where this phrase takes at least " + seconds(shortestSpeech) +
                                              ". Say the whole phrase.");
  }
  return {};
}

TakeVerdict checkTakeFile(const std::string& wavPath, int phraseWords) {
  const WavReading wav = readWavFile(wavPath);
  if (!wav.problem.empty()) {
    return verdict(TakeProblem::NotMono16k, "The take cannot be read as a WAV file: " +
                                                (wav.missing ? std::string("it cannot be opened") : wav.problem) + ".");
  }
  if (!wav.is16BitPcm()) {
    return verdict(TakeProblem::NotMono16k,
                   "The take is not 16-bit PCM (format " + std::to_string(wav.format) + ", " +
                       std::to_string(wav.bitsPerSample) + " bits). Record from the capture device at 16 kHz, 16 "
                       "bits, one channel.");
  }
  return checkTake(wav.samples, wav.sampleRate, wav.channels, phraseWords);
}

}  // namespace orvim
