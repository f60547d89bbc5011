#pragma once
// An error as the program raises and reports it: a number and the message text
// that belongs to that number. Raised at the failing operation and caught where
// the behaviour says the failure is handled (start-up report, message boxes).

#include <stdexcept>
#include <string>

namespace orvim {

// Every error number of the program, each with its name; no part defines
// numbers of its own.
enum class ErrorNumber : int {
  // Generic numbers, following the classic runtime numbering users of such
  // tools know. Each has a standard text (errorText).
  InvalidCall = 5,        // "Invalid procedure call or argument"
  Overflow = 6,           // "Overflow"
  OutOfMemory = 7,        // "Out of memory"
  DivisionByZero = 11,    // "Division by zero"
  TypeMismatch = 13,      // "Type mismatch"
  FileNotFound = 53,      // "File not found"
  PermissionDenied = 70,  // "Permission denied"
  PathNotFound = 76,      // "Path not found"

  // The speech layer (3000 range). These have no standard text: each error
  // carries its own, naming the file, line or device that failed.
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

  // Voice training (3100 range); the error carries the file or line.
  TakesMalformed = 3101,   // a row of takes.tsv is not a take
  TakesUnreadable = 3102,  // takes.tsv or a take cannot be read or written

  // The settings store (4000 range); the error carries the file and the cause.
  SettingsWriteFailed = 4001,
};

constexpr int toInt(ErrorNumber number) { return static_cast<int>(number); }

// The standard message text of an error number; "Application-defined or
// object-defined error" for numbers without one.
std::string errorText(int number);

class OrvimError : public std::runtime_error {
public:
  // An error with the standard text of its number.
  explicit OrvimError(ErrorNumber number);
  // An error with a text of its own (the speech and settings errors, or a
  // generic number with more detail, e.g. the file that was not found).
  OrvimError(ErrorNumber number, std::string messageText);
  // The same, for a number taken from another error.
  OrvimError(int number, std::string messageText);

  int number() const { return m_number; }
  const std::string& messageText() const { return m_messageText; }

private:
  int m_number;
  std::string m_messageText;
};

}  // namespace orvim
