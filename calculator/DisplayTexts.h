#pragma once
// The texts of the four calculator displays as the dispatcher last wrote them:
// the main display, the two operand boxes and the operator box. The window only
// copies them into its controls.

#include <string>

namespace orvim {

struct DisplayTexts {
  std::string tResult = "0";  // main display; read back by the keys that take a shown result
  std::string tval0 = "0";    // first-operand box
  std::string tval1 = "0";    // second-operand box
  std::string toper;          // operator box
};

}  // namespace orvim
