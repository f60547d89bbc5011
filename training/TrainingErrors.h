#pragma once
// Error numbers of the voice training (3100 range, beside the speech layer's).

namespace orvim {

enum class TrainingErrorNumber : int {
  TakesMalformed = 3101,    // a row of takes.tsv is not a take
  TakesUnreadable = 3102,   // takes.tsv or a take cannot be read or written
};

constexpr int toInt(TrainingErrorNumber number) { return static_cast<int>(number); }

}  // namespace orvim
