/*
 * Switches arrows between their two pictures by showing one image of a pair and hiding the other.
 * The slots of images start null and are dereferenced here, so fill them all before the first
 * call.
 */
#include "app/ArrowPairs.h"

namespace orvim {

namespace {
void showPicture(std::array<ArrowImage*, 2>& pair, int index) {
  pair[index]->show();
  pair[1 - index]->hide();
}
}  // namespace

void ArrowPairs::rest() {
  for (auto& pair : images) showPicture(pair, 0);
}

void ArrowPairs::highlight(Arrow arrow) {
  // Arrows of the other sides keep their picture.
  showPicture((*this)[partnerOf(arrow)], 0);
  showPicture((*this)[arrow], 1);
}

Arrow ArrowPairs::partnerOf(Arrow arrow) {
  switch (arrow) {
    case Arrow::Out: return Arrow::In;
    case Arrow::In: return Arrow::Out;
    case Arrow::LOut: return Arrow::LIn;
    case Arrow::LIn: return Arrow::LOut;
    case Arrow::BOut: return Arrow::BIn;
    case Arrow::BIn: return Arrow::BOut;
    case Arrow::TOut: return Arrow::TIn;
    case Arrow::TIn: return Arrow::TOut;
  }
  return arrow;
}

}  // namespace orvim
