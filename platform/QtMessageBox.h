#pragma once
// The message box service over QMessageBox: modal, window events keep running
// while it is open, the text shown as plain text, and the box kept above
// every other window of the program.

#include "core/MessageBox.h"

namespace orvim {

class QtMessageBox : public MessageBoxService {
public:
  MsgResult show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                 const std::string& caption = kAppTitle) override;
};

// Raises every open modal window of the program (the message boxes) to the
// top of the window order. A window that brings itself to the front calls it
// afterwards, so that without a window manager it never covers an open box.
void raiseOpenBoxes();

}  // namespace orvim
