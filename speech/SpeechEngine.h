#pragma once
// One recogniser behind the recognition pipeline. Given the command grammar,
// it hears one utterance at a time (cut out of the stream by the endpointer)
// and says which phrase of the grammar it was and whether its own evidence is
// strong enough to act on. Everything around it works the same whatever
// engine runs: capture, endpointing, the policy for pieces of long speech and
// for the phrases whose action a key cannot undo, phrase splitting and the
// recognition context. Each engine lives in a folder of its own
// (speech/pocketsphinx, speech/whisper).
//
// An engine is used from one thread at a time; it may be created on one and
// used on another (the recognition context loads it off the UI thread).

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvim {

class CommandGrammar;

// One utterance as the pipeline hands it to the engine.
struct EngineUtterance {
  std::span<const std::int16_t> samples;   // 16 kHz mono, lead-in and hangover included
  std::span<const double> frameEnergyDb;   // the endpointer's energy per 10 ms frame
  // A piece of speech longer than the longest utterance, cut at a pause:
  // its words begin or end inside the speech, so it is judged more leniently
  // than a whole utterance (the engine's own measure of how much).
  bool piece = false;
};

// What the engine heard in one utterance.
struct EngineHearing {
  // The grammar's words of the best phrase, spelt as in the grammar file;
  // empty when nothing of the grammar fits at all.
  std::vector<std::string> words;
  // The engine's rejection rule keeps the words (at the bar for a piece
  // when the utterance is one).
  bool accepted = false;
  // The words also clear the higher bar of the phrases whose action a key
  // cannot undo ("toggle", "save colors", "exit").
  bool acceptedStrict = false;
  // The rule's score, in the engine's own units (for the benches).
  double score = 0.0;
  // Every piece of evidence was gathered: an engine may stop early on sound
  // it refuses whatever the rest would say.
  bool evidenceComplete = false;
  // The evidence the rule weighed, by name, in the engine's own order (for
  // the benches' evidence files).
  std::vector<std::pair<std::string, double>> evidence;
};

class SpeechEngine {
public:
  virtual ~SpeechEngine() = default;

  // A short name for reports ("pocketsphinx", "whisper").
  virtual std::string name() const = 0;
  // What it runs on, for the status line and reports ("the Whisper model
  // openai/whisper-tiny.en", "PocketSphinx with the model in ...").
  virtual std::string description() const = 0;

  // Takes the grammar the utterances are heard against; raises OrvimError
  // when the engine cannot hold it. Must come before hear().
  virtual void setGrammar(const CommandGrammar& grammar) = 0;
  // Hears one utterance. Raises OrvimError when no grammar is set or the
  // engine fails.
  virtual EngineHearing hear(const EngineUtterance& utterance) = 0;
  // A new stream of sound begins (the pipeline's reset): an engine that
  // learns the channel from what it hears forgets it, so that the next
  // utterance is heard as the first after loading. Nothing to do for an
  // engine that hears each utterance on its own.
  virtual void startStream() {}
};

// The phrases whose action a key cannot undo (closing the program, saving,
// sliding the trays out): each engine holds them to a higher bar.
inline const std::vector<std::string>& windowActionPhrases() {
  static const std::vector<std::string> phrases = {"toggle", "save colors", "exit"};
  return phrases;
}

}  // namespace orvim
