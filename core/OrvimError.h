#pragma once
// An error as the program raises and reports it: a number and the message text
// that belongs to that number. Raised at the failing operation and caught where
// the behaviour says the failure is handled (start-up report, message boxes).

#include <stdexcept>
#include <string>

namespace orvim {

// Error numbers of the program. Generic numbers follow the classic runtime
// numbering users of such tools know; subsystems add their own ranges.
enum class ErrorNumber : int {
  InvalidCall = 5,        // "Invalid procedure call or argument"
  Overflow = 6,           // "Overflow"
  OutOfMemory = 7,        // "Out of memory"
  DivisionByZero = 11,    // "Division by zero"
  TypeMismatch = 13,      // "Type mismatch"
  FileNotFound = 53,      // "File not found"
  PermissionDenied = 70,  // "Permission denied"
  PathNotFound = 76,      // "Path not found"
  // Speech (3000 range), settings (4000 range): texts come with the error.
};

// The standard message text of a generic error number; "Application-defined
// or object-defined error" for numbers without one.
std::string errorText(int number);

class OrvimError : public std::runtime_error {
public:
  // An error with the standard text of its number.
  explicit OrvimError(ErrorNumber number);
  // An error with a text of its own (subsystem errors, or a standard number
  // with more detail, e.g. the file that was not found).
  OrvimError(int number, std::string messageText);

  int number() const { return m_number; }
  const std::string& messageText() const { return m_messageText; }

private:
  int m_number;
  std::string m_messageText;
};

}  // namespace orvim
