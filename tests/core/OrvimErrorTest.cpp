/*
 * Fixes the error numbers and their texts as a contract. A table pairs each listed enumerator with
 * its literal number and standard text, and one parameterized test checks every row both through
 * the free functions and through a constructed OrvimError. Separate tests cover an error raised
 * with its own text, an error rebuilt from another's number and text, and numbers that have no
 * entry.
 */
#include "core/OrvimError.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvim;

// Each name keeps the number reports and callers know it by, and an error
// raised with it alone gets the number's standard text.
struct NumberCase {
  const char* name;
  ErrorNumber number;
  int value;
  const char* standardText;
};

// Makes a failing row print its name instead of the raw bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class ErrorNumbers : public testing::TestWithParam<NumberCase> {};

// Shared by the rows from 3001 up and by the unlisted numbers tested at the end, so this text
// alone does not tell whether a number is known.
constexpr const char* kNoStandardText = "Application-defined or object-defined error";

// The numbers are written out as literals beside the enumerators, so renumbering the enum fails
// here. The name column also becomes the test name and must therefore stay unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, ErrorNumbers, testing::Values(
    NumberCase{"InvalidCall", ErrorNumber::InvalidCall, 5, "Invalid procedure call or argument"},
    NumberCase{"Overflow", ErrorNumber::Overflow, 6, "Overflow"},
    NumberCase{"OutOfMemory", ErrorNumber::OutOfMemory, 7, "Out of memory"},
    NumberCase{"DivisionByZero", ErrorNumber::DivisionByZero, 11, "Division by zero"},
    NumberCase{"TypeMismatch", ErrorNumber::TypeMismatch, 13, "Type mismatch"},
    NumberCase{"FileNotFound", ErrorNumber::FileNotFound, 53, "File not found"},
    NumberCase{"PermissionDenied", ErrorNumber::PermissionDenied, 70, "Permission denied"},
    NumberCase{"PathNotFound", ErrorNumber::PathNotFound, 76, "Path not found"},
    NumberCase{"ModelMissing", ErrorNumber::ModelMissing, 3001, kNoStandardText},
    NumberCase{"EngineFailed", ErrorNumber::EngineFailed, 3002, kNoStandardText},
    NumberCase{"ModelDamaged", ErrorNumber::ModelDamaged, 3003, kNoStandardText},
    NumberCase{"GrammarMalformed", ErrorNumber::GrammarMalformed, 3010, kNoStandardText},
    NumberCase{"GrammarUnknownElement", ErrorNumber::GrammarUnknownElement, 3011, kNoStandardText},
    NumberCase{"GrammarUnknownAttribute", ErrorNumber::GrammarUnknownAttribute, 3012, kNoStandardText},
    NumberCase{"GrammarUnknownWord", ErrorNumber::GrammarUnknownWord, 3013, kNoStandardText},
    NumberCase{"GrammarInvalid", ErrorNumber::GrammarInvalid, 3014, kNoStandardText},
    NumberCase{"AudioDeviceUnavailable", ErrorNumber::AudioDeviceUnavailable, 3020, kNoStandardText},
    NumberCase{"AudioDeviceFailed", ErrorNumber::AudioDeviceFailed, 3021, kNoStandardText},
    NumberCase{"AudioFileInvalid", ErrorNumber::AudioFileInvalid, 3022, kNoStandardText},
    NumberCase{"NoGrammar", ErrorNumber::NoGrammar, 3030, kNoStandardText},
    NumberCase{"TakesMalformed", ErrorNumber::TakesMalformed, 3101, kNoStandardText},
    NumberCase{"TakesUnreadable", ErrorNumber::TakesUnreadable, 3102, kNoStandardText},
    NumberCase{"SettingsWriteFailed", ErrorNumber::SettingsWriteFailed, 4001, kNoStandardText}),
    [](const testing::TestParamInfo<NumberCase>& row) { return std::string(row.param.name); });

TEST_P(ErrorNumbers, KeepTheirNumberAndStandardText) {
  const NumberCase& row = GetParam();
  EXPECT_EQ(toInt(row.number), row.value);
  EXPECT_EQ(errorText(row.value), row.standardText);
  // Built from the number alone, so the text has to come from the standard table.
  const OrvimError error(row.number);
  EXPECT_EQ(error.number(), row.value);
  EXPECT_EQ(error.messageText(), row.standardText);
  EXPECT_STREQ(error.what(), row.standardText);
}

// A text given with the error replaces the standard one, for any number.
TEST(OrvimErrors, CarryTheTextTheyAreRaisedWith) {
  // 53 has a standard text of its own and 4001 only the generic one; the given text must win in
  // both cases.
  const OrvimError file(ErrorNumber::FileNotFound, "File not found: /x/g.xml");
  EXPECT_EQ(file.number(), 53);
  EXPECT_EQ(file.messageText(), "File not found: /x/g.xml");
  const OrvimError store(ErrorNumber::SettingsWriteFailed, "cannot write a (full)");
  EXPECT_EQ(store.number(), 4001);
  EXPECT_EQ(store.messageText(), "cannot write a (full)");
  EXPECT_STREQ(store.what(), "cannot write a (full)");
  // Passed on from another error, the number stays.
  const OrvimError passedOn(store.number(), store.messageText() + "; more");
  // This error is built from a plain int rather than an enumerator, and 4001 must survive that.
  EXPECT_EQ(passedOn.number(), 4001);
  EXPECT_EQ(passedOn.messageText(), "cannot write a (full); more");
}

TEST(OrvimErrors, NumbersOutsideTheTableHaveTheGenericText) {
  // The values sit in gaps around the table: 4 is just below 5, 8 lies between 7 and 11, and 3000
  // is just below 3001. -6 checks that the sign is not dropped, which would give the text of 6,
  // "Overflow".
  for (const int number : {0, 1, 4, 8, 3000, 9999, -6}) {
    EXPECT_EQ(errorText(number), kNoStandardText) << number;
  }
}
