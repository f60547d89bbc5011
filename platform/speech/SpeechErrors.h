#pragma once
// The speech layer's error numbers are those of the program's one table
// (core/OrvimError.h, the 3000 range); this is the name the layer uses.

#include "core/OrvimError.h"

namespace orvim {

using SpeechErrorNumber = ErrorNumber;

}  // namespace orvim
