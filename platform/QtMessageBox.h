#pragma once
// The message box service over QMessageBox: modal, window events keep running
// while it is open.

#include "platform/core/MessageBox.h"

namespace orvim {

class QtMessageBox : public MessageBoxService {
public:
  MsgResult show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                 const std::string& caption = kAppTitle) override;
};

}  // namespace orvim
