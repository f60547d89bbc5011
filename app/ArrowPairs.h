#pragma once
// The eight arrow controls of the main window, each a pair of images at one
// place: index 0 the resting dark green picture, index 1 the light green one
// shown while the mouse is over the arrow. Holds which of each pair shows.

#include "platform/ArrowImage.h"

#include <array>

namespace orvim {

// cmdOut, cmdIn (right tray), cmdLOut, cmdLIn (left), cmdBOut, cmdBIn
// (bottom), cmdTOut, cmdTIn (top).
enum class Arrow { Out, In, LOut, LIn, BOut, BIn, TOut, TIn };
constexpr int kArrowCount = 8;

struct ArrowPairs {
  std::array<std::array<ArrowImage*, 2>, kArrowCount> images{};

  std::array<ArrowImage*, 2>& operator[](Arrow arrow) { return images[static_cast<int>(arrow)]; }

  // Resting pictures: every image 0 shown, every image 1 hidden, side by side.
  void rest();
  // The arrow under the mouse lights up; the other arrow of its side rests.
  void highlight(Arrow arrow);
  // Every arrow rests (the mouse moved over the window's own surface).
  void resetHighlights() { rest(); }

  static Arrow partnerOf(Arrow arrow);
};

}  // namespace orvim
