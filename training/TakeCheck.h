#pragma once
// Checks of one recorded take before it is kept for adapting the acoustic
// model: the format, the level (silent, clipped) and how long the speech in
// it lasts for the phrase it should hold; and whether the recogniser in use
// hears another phrase in it (a take to redo: the reader may have misread).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "speech/pocketsphinx/RecognitionEngine.h"

namespace orvim {

enum class TakeProblem { None, Silent, Clipped, TooShort, TooLong, NotMono16k };

struct TakeVerdict {
  TakeProblem problem = TakeProblem::None;
  std::string message;  // empty for None; says which problem and why
};

// Checks 16-bit samples (interleaved when channels > 1). phraseWords: the
// number of words of the phrase read (0: unknown), which sets how long the
// speech may be.
TakeVerdict checkTake(std::span<const std::int16_t> samples, int sampleRate, int channels = 1,
                      int phraseWords = 0);

// Reads a WAV file (any PCM 16-bit layout, so that a wrong format is named as
// such) and checks it; a file that cannot be read is NotMono16k with the
// reason.
TakeVerdict checkTakeFile(const std::string& wavPath, int phraseWords = 0);

// The recogniser the calculator uses (its engine with the command grammar),
// loaded once to decode many takes.
class TakeRecogniser {
public:
  // Raises OrvimError when the model or grammar cannot be loaded.
  TakeRecogniser(const SpeechModelPaths& model, const std::string& grammarPath);
  ~TakeRecogniser();
  TakeRecogniser(const TakeRecogniser&) = delete;
  TakeRecogniser& operator=(const TakeRecogniser&) = delete;

  // The phrase texts heard in the take, joined by "|" ("" when nothing was
  // accepted).
  std::string hear(std::span<const std::int16_t> samples);
  const CommandGrammar& grammar() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// What the recogniser heard in a take of phrase (as the grammar writes it)
// when that would run other keypad commands or another window action than
// the phrase ("twelve" and "one two" count alike); nothing when it agrees.
// Nothing heard at all is returned as "" (heard nothing).
std::optional<std::string> heardInstead(TakeRecogniser& recogniser, std::span<const std::int16_t> samples,
                                        const std::string& phrase);

}  // namespace orvim
