#include "core/OrvimError.h"

namespace orvim {

std::string errorText(int number) {
  switch (static_cast<ErrorNumber>(number)) {
    case ErrorNumber::InvalidCall: return "Invalid procedure call or argument";
    case ErrorNumber::Overflow: return "Overflow";
    case ErrorNumber::OutOfMemory: return "Out of memory";
    case ErrorNumber::DivisionByZero: return "Division by zero";
    case ErrorNumber::TypeMismatch: return "Type mismatch";
    case ErrorNumber::FileNotFound: return "File not found";
    case ErrorNumber::PermissionDenied: return "Permission denied";
    case ErrorNumber::PathNotFound: return "Path not found";
  }
  return "Application-defined or object-defined error";
}

OrvimError::OrvimError(ErrorNumber number)
    : OrvimError(static_cast<int>(number), errorText(static_cast<int>(number))) {}

OrvimError::OrvimError(int number, std::string messageText)
    : std::runtime_error(messageText), m_number(number), m_messageText(std::move(messageText)) {}

}  // namespace orvim
