// The number conversions: the strict operand reading and writing of the
// calculator, and the forgiving leading-number reading of settings texts.
// Every text numberToText writes must read back (strictly and leniently, to
// the same value) and be written again unchanged; a value read strictly
// writes a text that reads back; leadingNumberValue never fails, and its
// 16-bit rounding either fits or raises the overflow error.

#include "tests/fuzz/FuzzCheck.h"

#include "calculator/NumberText.h"
#include "core/Numeric.h"
#include "core/OrvimError.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A finite value written and read back: the text reads strictly, leniently
// to the same number, within the 15 significant digits written, and writing
// what it reads gives the same text.
void checkWrittenReadsBack(double value) {
  const std::string text = orvim::numberToText(value);
  FUZZ_CHECK(!text.empty(), "empty text");
  const std::optional<double> back = orvim::textToNumber(text);
  FUZZ_CHECK(back.has_value(), text.c_str());
  FUZZ_CHECK(orvim::numberToText(*back) == text, text.c_str());
  FUZZ_CHECK(orvim::leadingNumberValue(text) == *back, text.c_str());
  const double error = std::fabs(*back - value);
  const double allowed = std::fabs(value) * 1e-14 + std::numeric_limits<double>::denorm_min() * 1e10;
  FUZZ_CHECK(error <= allowed, text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (const std::optional<double> value = orvim::textToNumber(text)) {
    FUZZ_CHECK(std::isfinite(*value), text.c_str());
    checkWrittenReadsBack(*value);
  }

  const double lenient = orvim::leadingNumberValue(text);
  try {
    const std::int16_t rounded = orvim::toInt16(lenient);
    FUZZ_CHECK(static_cast<double>(rounded) == orvim::roundHalfEven(lenient), text.c_str());
  } catch (const orvim::OrvimError&) {
    FUZZ_CHECK(!(orvim::roundHalfEven(lenient) >= -32768.0 && orvim::roundHalfEven(lenient) <= 32767.0),
               text.c_str());
  }

  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) checkWrittenReadsBack(value);
    std::int64_t integer;
    std::memcpy(&integer, data, sizeof integer);
    integer >>= 10;  // within 2^53, where a double holds every integer
    const std::string decimal = orvim::decimalText(integer);
    FUZZ_CHECK(orvim::leadingNumberValue(decimal) == static_cast<double>(integer), decimal.c_str());
  }
  return 0;
}
