#pragma once
// The PocketSphinx decoders behind the command grammar. Three decoders on the
// same acoustic model each hold one search: the command grammar, a loop over
// the model's phones (what any sound scores at best) and a loop over the
// grammar's words in any order. An utterance is decoded whole by each, and the
// comparison gives the evidence that the rejection rule weighs. Deciding to
// accept, and threading, are left to others.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/speech/CommandGrammar.h"

struct ps_decoder_s;

namespace orvim {

struct SpeechModelPaths {
  std::string acousticModelDir;  // folder with mdef, means, variances, ...
  std::string dictionaryPath;    // CMUdict-format pronouncing dictionary

  // The model Debian's pocketsphinx-en-us installs.
  static SpeechModelPaths debianDefault();
  // The acoustic model shipped in the model folder of programDir (adapted to
  // the command grammar's words, Debian's dictionary still applies) when it
  // is there, otherwise Debian's.
  static SpeechModelPaths forProgram(const std::string& programDir);
  // Whether dir holds the files the decoder needs.
  static bool isModelDir(const std::string& dir);
  // Raises OrvimError (ModelMissing) unless the files the decoder needs exist.
  void check() const;
};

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
};

struct Decoding {
  std::vector<std::string> words;  // the command grammar's words, fillers left out
  std::vector<std::string> freeWords;  // what the free word loop heard
  RecognitionEvidence evidence;
};

class RecognitionEngine {
public:
  // Loads the acoustic model (the slow part: run it off the UI thread);
  // raises OrvimError when the decoder cannot be created.
  // extraOptions: decoder options ("-name", "value", ...) over the defaults,
  // for measurements.
  explicit RecognitionEngine(const SpeechModelPaths& paths,
                             const std::vector<std::string>& extraOptions = {});
  ~RecognitionEngine();
  RecognitionEngine(const RecognitionEngine&) = delete;
  RecognitionEngine& operator=(const RecognitionEngine&) = delete;

  // Loads the grammar's words and builds the three searches.
  void setGrammar(const CommandGrammar& grammar);
  bool hasGrammar() const { return m_hasGrammar; }

  // Decodes one utterance as a whole; frameEnergyDb (per 10 ms frame) feeds
  // the energy evidence.
  Decoding decode(const std::int16_t* samples, std::size_t count,
                  const std::vector<double>& frameEnergyDb);

private:
  struct Pass;
  static constexpr std::size_t kCommandPass = 0;
  static constexpr std::size_t kPhonePass = 1;
  static constexpr std::size_t kWordPass = 2;
  static constexpr std::size_t kPasses = 3;
  // How many n-best entries are searched for a rival phrase, and the cap of
  // the gap.
  static constexpr int kNbestDepth = 10;
  static constexpr double kNbestGapCap = 5.0;
  Pass run(std::size_t pass, const std::int16_t* samples, std::size_t count);

  ps_decoder_s* m_decoders[kPasses] = {};
  bool m_hasGrammar = false;
};

}  // namespace orvim
