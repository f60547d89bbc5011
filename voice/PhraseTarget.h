#pragma once
// What a recognised phrase acts on: the keypad's dispatch, the three window
// actions and the status line. The main window implements it; the phrase
// interpreter only calls it and knows nothing of windows.

#include <string>

#include "calculator/KeypadCommand.h"

namespace orvim {

class PhraseTarget {
public:
  virtual ~PhraseTarget() = default;

  // Runs one keypad command exactly as a click on its button would.
  virtual void dispatchCommand(KeypadCommand command) = 0;
  // Slides the four skin trays out, or in when all four are out.
  virtual void toggleTrays() = 0;
  // Asks for confirmation, then saves the skin colours.
  virtual void saveColors() = 0;
  // Closes every window and ends the program.
  virtual void exitProgram() = 0;
  // Sets the caption of labelStatus.
  virtual void setStatusText(const std::string& text) = 0;
};

}  // namespace orvim
