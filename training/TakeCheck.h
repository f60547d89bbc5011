#pragma once
// Checks of one recorded take before it is kept for adapting the acoustic
// model: the format, the level (silent, clipped) and how long the speech in
// it lasts for the phrase it should hold. Whether the recogniser in use hears
// another phrase in it is TakeRecogniser.h's.

#include <cstdint>
#include <span>
#include <string>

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

}  // namespace orvim
