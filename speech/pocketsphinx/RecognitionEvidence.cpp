/*
 * Reduces finished decoder passes and frame energies to the numbers and yes/no answers of the
 * evidence. Nothing here keeps state, so the order of calls is set only by which inputs exist.
 * Scores are taken relative to another path over the same sound and divided by frames, so that
 * utterances of different length compare.
 */
#include "speech/pocketsphinx/RecognitionEvidence.h"

#include <algorithm>
#include <string_view>

#include "speech/EditDistance.h"

namespace orvim {

namespace {

std::vector<std::string> bySound(std::vector<std::string> words,
                                 const std::map<std::string, std::string>& soundsAlike) {
  // One lookup per word, no chain: the map must lead straight to the shared word, and both lists
  // compared must pass through here.
  for (auto& w : words) {
    if (const auto alike = soundsAlike.find(w); alike != soundsAlike.end()) w = alike->second;
  }
  return words;
}

}  // namespace

bool isFiller(const char* word) {
  return word == nullptr || word[0] == '<' || word[0] == '[' || std::string_view(word) == "(NULL)";
}

std::vector<std::string> wordsOf(const DecodedPass& pass) {
  std::vector<std::string> words;
  for (const auto& seg : pass.segments) {
    // The filler test comes first, as cutting at the bracket would turn "(NULL)" into an empty
    // word. Without a bracket find gives npos and the whole word stays.
    if (!isFiller(seg.word.c_str())) words.push_back(seg.word.substr(0, seg.word.find('(')));
  }
  return words;
}

double scorePerFrame(const DecodedPass& commands, const DecodedPass& phones) {
  // At least 1, so a pass without frames does not divide by zero.
  const int frames = std::max(commands.frames, 1);
  return (commands.acoustic - phones.acoustic) / frames;
}

double worstWord(const DecodedPass& commands, const DecodedPass& phones) {
  const int frames = std::max(commands.frames, 1);
  // The phone loop's score spread evenly over the frames of each phone, so
  // that any stretch of frames can be compared with a word.
  std::vector<double> phoneFrame(static_cast<std::size_t>(frames) + 1, 0.0);
  for (const auto& seg : phones.segments) {
    const int len = seg.endFrame - seg.startFrame + 1;
    for (int f = seg.startFrame; f <= seg.endFrame && f < static_cast<int>(phoneFrame.size()); ++f) {
      if (f >= 0) phoneFrame[static_cast<std::size_t>(f)] += seg.acoustic / len;
    }
  }
  double worst = 0.0;
  bool firstWord = true;
  for (const auto& seg : commands.segments) {
    if (isFiller(seg.word.c_str())) continue;
    double reference = 0.0;
    for (int f = seg.startFrame; f <= seg.endFrame && f < static_cast<int>(phoneFrame.size()); ++f) {
      if (f >= 0) reference += phoneFrame[static_cast<std::size_t>(f)];
    }
    // A phone scoring -50 over frames 10 to 14 gives -10 a frame; a word scoring -45 over frames
    // 12 to 14 then has reference -30 and gets -5.
    const double perFrame = (seg.acoustic - reference) / (seg.endFrame - seg.startFrame + 1);
    // The first word replaces the initial 0, which would otherwise hide a lowest score above 0.
    worst = firstWord ? perFrame : std::min(worst, perFrame);
    firstWord = false;
  }
  return worst;
}

double energyRangeDb(const std::vector<double>& frameEnergyDb) {
  if (frameEnergyDb.empty()) return 0.0;
  std::vector<double> sorted = frameEnergyDb;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&](double q) {
    // The index is rounded down: of 11 frames, 0.95 picks sorted[9] and 0.10 sorted[1].
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
  };
  return at(0.95) - at(0.10);
}

bool agreesWithFreeWords(const std::vector<std::string>& words, const std::vector<std::string>& freeWords,
                         const std::map<std::string, std::string>& soundsAlike) {
  return bySound(freeWords, soundsAlike) == bySound(words, soundsAlike);
}

double freeWordDistance(const std::vector<std::string>& words, const std::vector<std::string>& freeWords,
                        const std::map<std::string, std::string>& soundsAlike) {
  const std::vector<std::string> heard = bySound(words, soundsAlike);
  const std::vector<std::string> heardFree = bySound(freeWords, soundsAlike);
  // Extra free words can take this above 1.
  return static_cast<double>(editDistance(heard, heardFree)) / static_cast<double>(heard.size());
}

double nbestGap(const std::vector<NbestEntry>& nbest, int frames) {
  // The first entry that is another phrase: how close the grammar came to
  // hearing something else.
  for (std::size_t i = 1; i < nbest.size(); ++i) {
    if (nbest[i].words != nbest.front().words) {
      // Scores of -1000 and -1300 over 100 frames give 3.
      const double gap = static_cast<double>(nbest.front().score - nbest[i].score) / std::max(frames, 1);
      return std::clamp(gap, 0.0, RecognitionEvidence::kNbestGapCap);
    }
  }
  return RecognitionEvidence::kNbestGapCap;
}

bool rivalHeard(const std::vector<std::string>& rivalWords, const std::vector<std::string>& grammarWords) {
  // One outside word suffices; an empty list gives false.
  return std::any_of(rivalWords.begin(), rivalWords.end(), [&](const std::string& w) {
    return !std::binary_search(grammarWords.begin(), grammarWords.end(), w);
  });
}

}  // namespace orvim
