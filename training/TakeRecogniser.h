#pragma once
// Whether the recogniser in use hears another phrase in a take than the one
// read (a take to redo: the reader may have misread).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "speech/pocketsphinx/RecognitionEngine.h"

namespace orvim {

class CommandGrammar;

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
