#pragma once
// The evidence the rejection rule weighs, computed from what the decoder's
// passes over one utterance gave: plain functions over decoded passes, so
// that each feature can be checked on passes made by hand.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvim {

// What the rejection rule weighs for one decoded utterance.
struct RecognitionEvidence {
  double scorePerFrame = 0.0;   // (command path − phone loop) acoustic score per frame
  double worstWord = 0.0;       // the same per frame for the weakest word
  double energyRangeDb = 0.0;   // 95th minus 10th percentile of frame energy
  bool agreesWithFreeWords = false;  // the free word loop heard the same words
  double freeWordDistance = 0.0;     // word edit distance to it, per command word
  // Path score per frame by which the command grammar's best phrase beats
  // the next different phrase of its n-best list (capped: no rival at all
  // counts as the cap).
  double nbestGap = 0.0;
  int frames = 0;

  static constexpr double kNbestGapCap = 5.0;
};

// What one search's pass over an utterance gave: the best path's words
// (fillers and alternate pronunciations as the decoder names them), each
// with its frames (inclusive) and acoustic score, the path's acoustic score
// and the utterance's length in frames.
struct DecodedPass {
  struct Segment {
    std::string word;
    int startFrame;
    int endFrame;
    double acoustic;
  };
  std::vector<Segment> segments;
  int frames = 0;
  double acoustic = 0.0;
};

// One entry of an n-best list: its words (fillers left out) and path score.
struct NbestEntry {
  std::vector<std::string> words;
  std::int32_t score = 0;
};

// Silence, noise and the empty word: "<sil>", "[NOISE]", "(NULL)", none.
bool isFiller(const char* word);
// The pass's words without fillers, alternate pronunciations ("two(2)")
// under their base word.
std::vector<std::string> wordsOf(const DecodedPass& pass);

// (command path − phone loop) acoustic score per frame of the command pass.
double scorePerFrame(const DecodedPass& commands, const DecodedPass& phones);
// The lowest per-frame score of a command word against the phone loop over
// the same frames (the phone loop's score spread evenly over the frames of
// each phone); 0 when the command pass has no words.
double worstWord(const DecodedPass& commands, const DecodedPass& phones);
// 95th minus 10th percentile of the frame energies; 0 for none.
double energyRangeDb(const std::vector<double>& frameEnergyDb);

// The command words and the free word loop's compared word for word, a word
// that sounds exactly like another (soundsAlike maps it to that one) taken
// as that one. words must not be empty.
bool agreesWithFreeWords(const std::vector<std::string>& words, const std::vector<std::string>& freeWords,
                         const std::map<std::string, std::string>& soundsAlike);
// The word edit distance between them, per command word.
double freeWordDistance(const std::vector<std::string>& words, const std::vector<std::string>& freeWords,
                        const std::map<std::string, std::string>& soundsAlike);

// Path score per frame by which the first entry of the n-best list beats the
// first entry with other words, within [0, kNbestGapCap]; the cap when there
// is none.
double nbestGap(const std::vector<NbestEntry>& nbest, int frames);

// The rival search heard a word that is not one of the grammar's (sorted):
// the grammar's own words in another order ("save toggle") are no evidence
// against the phrase.
bool rivalHeard(const std::vector<std::string>& rivalWords, const std::vector<std::string>& grammarWords);

}  // namespace orvim
