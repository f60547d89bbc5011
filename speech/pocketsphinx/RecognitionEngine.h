#pragma once
// The PocketSphinx decoder behind the command grammar. One decoder, so one
// copy of the acoustic model, holds three searches: the command grammar, a
// loop over the model's phones (what any sound scores at best) and a loop over
// the grammar's words in any order. An utterance is decoded whole by each in
// turn, and the comparison gives the evidence that the rejection rule weighs.
// The rule is consulted between passes so that sound it refuses anyway does
// not pay for the free word loop and the n-best search. Threading is left to
// others.
//
// Phrases that act on the window (the rule's strict phrases) face one more
// search before they are accepted: a loop over the grammar's words and the
// dictionary's words that sound like a word of the phrase (its rivals). Sound
// that a rival explains clearly better than the phrase ("cancel" heard as
// "toggle", "exits" as "exit") is refused.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/RecognitionEvidence.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"

struct ps_decoder_s;

namespace orvim {

struct RejectionRule;

// The passes decode() ran for one utterance.
struct DecodingPasses {
  bool commands = false;
  bool phones = false;     // once the command grammar heard words
  bool freeWords = false;  // once the rule could still accept
  bool nbest = false;      // the same, with the free words' evidence in
  bool rivals = false;     // a strict phrase the rule accepts
};

struct Decoding {
  std::vector<std::string> words;  // the command grammar's words, fillers left out
  std::vector<std::string> freeWords;  // what the free word loop heard
  // Complete unless refusedEarly: then the fields of the passes that did not
  // run keep their defaults.
  RecognitionEvidence evidence;
  DecodingPasses passes;
  // The rule refused the utterance before all passes ran: even with what
  // they would have found at its most favourable, it scores below the
  // threshold. bestPossibleScore is that most favourable score.
  bool refusedEarly = false;
  double bestPossibleScore = 0.0;
  // What the rival search heard (rivals pass only); rivalHeard when that
  // has a rival word in it. The utterance is then refused as well
  // (refusedEarly, with the score of the complete evidence as
  // bestPossibleScore).
  std::vector<std::string> rivalWords;
  bool rivalHeard = false;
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
  // Loads the model in a child process first (the orvim-model-trial
  // program) and says why not when the library ended that process (exit() on a file it cannot parse, or a
  // crash). The file checks catch what is known of that; this catches the
  // rest, at the cost of loading the model twice. Nothing when the child
  // loaded the model, or refused it with an error a load here gives too.
  static std::optional<std::string> libraryEndsLoading(const SpeechModelPaths& paths);
  RecognitionEngine(const RecognitionEngine&) = delete;
  RecognitionEngine& operator=(const RecognitionEngine&) = delete;

  // Loads the grammar's words (and the phone loop's one-phone words) into the
  // decoder's dictionary and builds the three searches.
  void setGrammar(const CommandGrammar& grammar);
  bool hasGrammar() const { return m_hasGrammar; }
  // A new stream of sound: what the front end learnt of the channel from the
  // utterances before (its noise estimate, which otherwise carries over from
  // one utterance to the next) is forgotten, so that the next utterance
  // decodes as the first after loading does.
  void startStream();
  // Builds the rival searches of the given phrases (words separated by
  // single blanks) now rather than when one is first heard: each takes a
  // scan of the pronouncing dictionary.
  void prepareRivals(const std::vector<std::string>& phrases);
  // Each rival word of the rival search counts with this probability (the
  // grammar's words with 1), so a rival must explain the sound clearly better
  // than the phrase to be heard. Chosen on a near-miss corpus of
  // tools/make-nearmiss-corpus (seed 1, 160 clips) and the window commands of
  // the seed-1 tuning corpus (39 clips): the fewest near misses accepted (26;
  // 43 without the rival search) with at most three of the window commands
  // lost (32 right; 35 without). 1 let 7 near misses through but lost 15
  // commands, 1e-3 19 and 6, 1e-5 29 and 2.
  static constexpr double kRivalWordProbability = 1e-4;

  // Decodes one utterance as a whole; frameEnergyDb (per 10 ms frame) feeds
  // the energy evidence. The command grammar runs first (no words: done),
  // then the phone loop; the free word loop and then the n-best search run
  // only while rule.upperBound says the utterance may still be accepted, so
  // the rule's verdict is the same as with every pass run.
  Decoding decode(const std::int16_t* samples, std::size_t count,
                  const std::vector<double>& frameEnergyDb, const RejectionRule& rule);

private:
  // How many n-best entries are searched for a rival phrase.
  static constexpr int kNbestDepth = 10;
  DecodedPass run(const char* search, const std::int16_t* samples, std::size_t count);
  // The command search's n-best gap for the utterance it decoded last.
  double nbestGap(int frames);
  // The rival search of a phrase, built on first use.
  const std::string& rivalSearch(const std::string& phrase);

  ps_decoder_s* m_decoder = nullptr;
  bool m_hasGrammar = false;
  std::string m_dictionaryPath;
  PronunciationDictionary m_grammarDictionary;
  std::vector<std::string> m_grammarWords;
  // Grammar words that sound exactly like another ("to" and "two"), each
  // mapped to one of them: the free words hearing one for the other is no
  // disagreement.
  std::map<std::string, std::string> m_soundsAlike;
  std::map<std::string, std::string> m_rivalSearches;  // phrase -> search name
};

}  // namespace orvim
