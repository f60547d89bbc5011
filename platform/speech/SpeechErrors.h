#pragma once
// Error numbers of the speech layer (the 3000 range). Each error carries its
// own message text; the numbers let callers and tests tell the failures apart.

namespace orvim {

enum class SpeechErrorNumber : int {
  ModelMissing = 3001,         // the acoustic model or its dictionary is not installed
  EngineFailed = 3002,         // the recogniser could not be started or fed
  ModelDamaged = 3003,         // a file of the acoustic model fails its check
  GrammarMalformed = 3010,     // the grammar file is not well-formed XML
  GrammarUnknownElement = 3011,
  GrammarUnknownAttribute = 3012,
  GrammarUnknownWord = 3013,   // a word the model's dictionary lacks
  GrammarInvalid = 3014,       // well-formed, but not a usable grammar
  AudioDeviceUnavailable = 3020,
  AudioDeviceFailed = 3021,
  AudioFileInvalid = 3022,
  NoGrammar = 3030,            // a grammar operation before the context is ready
};

constexpr int toInt(SpeechErrorNumber number) { return static_cast<int>(number); }

}  // namespace orvim
