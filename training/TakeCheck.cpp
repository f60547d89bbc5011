#include "training/TakeCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/OrvimError.h"
#include "speech/AudioSource.h"
#include "speech/RecoResult.h"
#include "speech/RecognitionPipeline.h"
#include "speech/pocketsphinx/PocketSphinxEngine.h"
#include "speech/pocketsphinx/RejectionRule.h"
#include "voice/PhraseInterpreter.h"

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
  std::ifstream in(wavPath, std::ios::binary);
  const auto unreadable = [&](const std::string& why) {
    return verdict(TakeProblem::NotMono16k, "The take cannot be read as a WAV file: " + why + ".");
  };
  if (!in) return unreadable("it cannot be opened");
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u32 = [&data](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return v;
  };
  const auto u16 = [&data](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
  };
  if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) {
    return unreadable("it is not RIFF/WAVE");
  }
  int format = 0, channels = 0, rate = 0, bits = 0;
  bool haveFormat = false;
  std::size_t pos = 12;
  while (pos + 8 <= data.size()) {
    const std::string id = data.substr(pos, 4);
    const std::size_t size = u32(pos + 4);
    const std::size_t body = pos + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= data.size()) {
      format = u16(body);
      channels = u16(body + 2);
      rate = static_cast<int>(u32(body + 4));
      bits = u16(body + 14);
      // WAVE_FORMAT_EXTENSIBLE names the format in its sub-format GUID.
      if (format == 0xFFFE && size >= 40 && body + 26 <= data.size()) format = u16(body + 24);
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return unreadable("its data comes before its format");
      if (format != 1 || bits != 16) {
        return verdict(TakeProblem::NotMono16k,
                       "The take is not 16-bit PCM (format " + std::to_string(format) + ", " +
                           std::to_string(bits) + " bits). Record from the capture device at 16 kHz, 16 bits, one "
                           "channel.");
      }
      const std::size_t available = std::min(size, data.size() - body);
      std::vector<std::int16_t> samples(available / 2);
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(u16(body + 2 * i));
      return checkTake(samples, rate, channels, phraseWords);
    }
    if (size > data.size()) break;
    pos = body + size + (size & 1);
  }
  return unreadable("it has no audio data");
}

struct TakeRecogniser::Impl {
  Impl(const SpeechModelPaths& model, const std::string& grammarPath)
      : grammar(std::make_shared<CommandGrammar>(CommandGrammar::loadFromFile(grammarPath, model.dictionaryPath))),
        engine(model) {
    engine.setGrammar(*grammar);
    pipeline = std::make_unique<RecognitionPipeline>(engine, grammar);
  }
  std::shared_ptr<const CommandGrammar> grammar;
  PocketSphinxEngine engine;
  std::unique_ptr<RecognitionPipeline> pipeline;
};

TakeRecogniser::TakeRecogniser(const SpeechModelPaths& model, const std::string& grammarPath)
    : m_impl(std::make_unique<Impl>(model, grammarPath)) {}

TakeRecogniser::~TakeRecogniser() = default;

const CommandGrammar& TakeRecogniser::grammar() const { return *m_impl->grammar; }

namespace {

// What a run of phrase texts runs, consecutive key runs joined: "one two" and
// "plus three" heard as two phrases run what "one two plus three" runs.
std::vector<PhraseAction> actionsOf(const std::vector<std::string>& phrases) {
  std::vector<PhraseAction> actions;
  for (const auto& text : phrases) {
    PhraseAction a = interpretPhrase(text);
    if (a.kind == PhraseAction::Kind::Keys && a.keys.empty()) continue;
    if (a.kind == PhraseAction::Kind::Keys && !actions.empty() && actions.back().kind == PhraseAction::Kind::Keys) {
      actions.back().keys.insert(actions.back().keys.end(), a.keys.begin(), a.keys.end());
    } else {
      actions.push_back(std::move(a));
    }
  }
  return actions;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::string TakeRecogniser::hear(std::span<const std::int16_t> samples) {
  // Fed as the microphone would: the take's own background before and
  // after it (its first and last quarter second repeated for a second), so
  // that the endpointer has learnt the room before the phrase begins.
  const std::size_t quarter = std::min<std::size_t>(samples.size(), AudioSource::kSampleRate / 4);
  std::vector<std::int16_t> audio;
  while (quarter > 0 && audio.size() < AudioSource::kSampleRate) audio.insert(audio.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(quarter));
  audio.insert(audio.end(), samples.begin(), samples.end());
  const std::size_t end = audio.size();
  while (quarter > 0 && audio.size() < end + AudioSource::kSampleRate) {
    audio.insert(audio.end(), samples.end() - static_cast<std::ptrdiff_t>(quarter), samples.end());
  }
  RecognitionPipeline& pipeline = *m_impl->pipeline;
  pipeline.reset();
  std::vector<UtteranceOutcome> outcomes;
  constexpr std::size_t kPiece = AudioSource::kSampleRate / 50;
  for (std::size_t pos = 0; pos < audio.size(); pos += kPiece) {
    pipeline.feed(audio.data() + pos, std::min(kPiece, audio.size() - pos), outcomes);
  }
  pipeline.flush(outcomes);
  std::string heard;
  for (const auto& o : outcomes) {
    for (const auto& text : phraseTexts(o)) heard += (heard.empty() ? "" : "|") + text;
  }
  return heard;
}

std::optional<std::string> heardInstead(TakeRecogniser& recogniser, std::span<const std::int16_t> samples,
                                        const std::string& phrase) {
  const std::string heard = recogniser.hear(samples);
  std::vector<std::string> heardPhrases;
  if (!heard.empty()) {
    std::size_t start = 0;
    for (std::size_t bar; (bar = heard.find('|', start)) != std::string::npos; start = bar + 1) {
      heardPhrases.push_back(heard.substr(start, bar - start));
    }
    heardPhrases.push_back(heard.substr(start));
  }
  std::vector<std::string> expected;
  if (const auto phrases = recogniser.grammar().phrasesFor(splitWords(phrase))) {
    for (const auto& p : *phrases) expected.push_back(RecoPhraseInfo(p).GetText(0, -1, true));
  }
  const auto heardActions = actionsOf(heardPhrases);
  if (!expected.empty() && !heardActions.empty() && heardActions == actionsOf(expected)) return std::nullopt;
  std::string text;
  for (const auto& p : heardPhrases) text += (text.empty() ? "" : " ") + p;
  return text;
}

}  // namespace orvim
