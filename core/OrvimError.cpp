/*
 * Looks up an error number's message text by a linear search of a small table, and builds the
 * exception that carries both. The constructors all end in the last one, which alone sets the
 * fields.
 */
#include "core/OrvimError.h"

#include <array>

namespace orvim {

namespace {
struct StandardText {
  ErrorNumber number;
  const char* text;
};

// The numbers that have a standard text; the others' errors bring their own.
constexpr std::array<StandardText, 8> kStandardTexts{{
    {ErrorNumber::InvalidCall, "Invalid procedure call or argument"},
    {ErrorNumber::Overflow, "Overflow"},
    {ErrorNumber::OutOfMemory, "Out of memory"},
    {ErrorNumber::DivisionByZero, "Division by zero"},
    {ErrorNumber::TypeMismatch, "Type mismatch"},
    {ErrorNumber::FileNotFound, "File not found"},
    {ErrorNumber::PermissionDenied, "Permission denied"},
    {ErrorNumber::PathNotFound, "Path not found"},
}};
}  // namespace

std::string errorText(int number) {
  for (const StandardText& entry : kStandardTexts) {
    if (toInt(entry.number) == number) return entry.text;
  }
  // Also the outcome for a number such as 3001 when it is raised without a text.
  return "Application-defined or object-defined error";
}

OrvimError::OrvimError(ErrorNumber number) : OrvimError(toInt(number), errorText(toInt(number))) {}

OrvimError::OrvimError(ErrorNumber number, std::string messageText)
    : OrvimError(toInt(number), std::move(messageText)) {}

// The base class copies the text before it is moved into the member, so what() and messageText()
// agree.
OrvimError::OrvimError(int number, std::string messageText)
    : std::runtime_error(messageText), m_number(number), m_messageText(std::move(messageText)) {}

}  // namespace orvim
