#pragma once
// Where the calculator keeps what is the user's own: its data folder, and in
// it the acoustic model adapted to the user's voice. The calculator reads the
// model from there; the voice training program writes it there.

#include <QString>

namespace orvim {

// The calculator's application name, which its data folder is named after.
inline constexpr const char* kCalculatorApplicationName = "Orvim";

// The calculator's data folder (QStandardPaths::AppDataLocation for the
// application name "Orvim", whatever the running program's own name is).
QString calculatorDataDir();
// Where the user's adapted model lives: the data folder's "model".
QString userModelDir();

}  // namespace orvim
