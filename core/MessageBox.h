#pragma once
// The modal message box as the program uses it: a text, a caption (the
// application title "Orvim" unless given), an icon and OK or Yes/No buttons,
// returning the button pressed. An interface, so that tests answer the boxes
// themselves; the Qt implementation lives in platform/QtMessageBox.

#include <string>

namespace orvim {

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Critical, Exclamation };
enum class MsgResult { Ok, Yes, No };

inline constexpr const char* kAppTitle = "Orvim";

class MessageBoxService {
public:
  virtual ~MessageBoxService() = default;
  // Shows the box and returns once the user has answered it. While it is open,
  // window events keep being handled. For Yes/No the default button is Yes.
  virtual MsgResult show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                         const std::string& caption = kAppTitle) = 0;
};

}  // namespace orvim
