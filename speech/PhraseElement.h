#pragma once
// One element of a recognised phrase, as the grammar's phrase matcher gives
// it and the recognition context delivers it.

#include <string>

namespace orvim {

// One element of a recognised phrase: the words spoken and the text shown for
// them (the same unless a DISP replaced them).
struct PhraseElement {
  std::string lexical;
  std::string display;
  bool operator==(const PhraseElement&) const = default;
};

}  // namespace orvim
