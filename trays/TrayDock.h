#pragma once
// The tray dock: the four skin trays around the main window, their open flags
// and dock positions, and the slides that move a tray out from under the main
// window and back. It creates each tray on its first slide out, hides (never
// destroys) it on the slide in, keeps open trays docked when the main window
// moves, and shows them again when the main window paints. The arrows, their
// highlights and what starts a slide belong to the main window.

#include "trays/SkinTray.h"

#include <QElapsedTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvim {

class TrayDock {
public:
  using Side = SkinTray::Side;
  static constexpr std::int16_t kTrue = -1;
  static constexpr std::int16_t kFalse = 0;
  static constexpr std::chrono::milliseconds kDefaultStepInterval{10};

  TrayDock(Form& main, SkinPalette& palette, clsGradient& gradient, std::int16_t& SlideStep,
           std::function<void()> mainChangeSkin);
  ~TrayDock();
  TrayDock(const TrayDock&) = delete;
  TrayDock& operator=(const TrayDock&) = delete;

  // The dock state, in twips; truth values are -1 (true) and 0 (false). An
  // open flag is true from the end of a slide out to the end of a slide in.
  // Positions beyond 16 bits (a main window far out on a large desktop)
  // saturate at -32768 or 32767 here, while the slide itself runs to the true
  // whole-twip target, so a tray docks in its place wherever the main window
  // stands.
  std::int16_t rightTrayOpen = kFalse;
  std::int16_t rightTrayTarget = 0;
  std::int16_t leftTrayOpen = kFalse;
  std::int16_t leftTrayOffset = 0;
  std::int16_t bottomTrayOpen = kFalse;
  std::int16_t bottomTrayTarget = 0;
  std::int16_t topTrayOpen = kFalse;
  std::int16_t topTrayTarget = 0;

  // Start-up: all four trays closed.
  void resetFlags();

  // The Click of an Out or In arrow. A slide out of an open tray, or a slide
  // in of a closed one, does nothing. Each step of a slide lets pending
  // events run, so any handler (another slide included) can run inside it.
  void slideOutRight() { runSlideOut(Side::Right); }
  void slideInRight() { runSlideIn(Side::Right); }
  void slideOutLeft() { runSlideOut(Side::Left); }
  void slideInLeft() { runSlideIn(Side::Left); }
  void slideOutBottom() { runSlideOut(Side::Bottom); }
  void slideInBottom() { runSlideIn(Side::Bottom); }
  void slideOutTop() { runSlideOut(Side::Top); }
  void slideInTop() { runSlideIn(Side::Top); }

  // "T": all four open slides all four in (right, left, bottom, top);
  // otherwise every closed tray slides out, in the same order.
  void toggleTrays();
  // A mouse move over the drag strip: every open tray back at its docked place
  // by the main window's current position (right, left, bottom, top); a tray
  // sliding in is open still and starts its slide again from there.
  void reDock();
  // The main window moved, however (the window manager's own move sends the
  // drag strip no mouse moves): every open tray that is not sliding docks
  // beside it. A sliding tray follows the window by itself.
  void followMainWindow();
  // The main window painted: every open tray is shown again.
  void reShow();
  // Exit: closes every tray that was created.
  void closeAll();

  std::int16_t isOpen(Side side) const;
  // The tray of a side, or nullptr before its first slide out.
  SkinTray* tray(Side side) const { return m_trays[index(side)].get(); }

  // Pacing: a step also waits, handling events meanwhile, until at least this
  // long has passed since the previous step, so that every step is drawn and
  // the right tray's 87 steps take about a second. Zero: no waiting.
  void setStepInterval(std::chrono::milliseconds interval) { m_stepInterval = interval; }
  // Runs inside every step, before the pending events are handled (tests post
  // or run nested events from it).
  void setStepHook(std::function<void()> hook) { m_stepHook = std::move(hook); }

private:
  static std::size_t index(Side side) { return static_cast<std::size_t>(side); }
  SkinTray& ensureTray(Side side);
  // An open tray at its docked place by the main window's current position.
  void dock(Side side);
  // The slides of every side, from that side's row of the slide table.
  void runSlideOut(Side side);
  void runSlideIn(Side side);
  // Brings the main window to the front, lets pending events run, then paces.
  void step();
  void pace();
  // True when a position lies within one pixel of its target, along the
  // horizontal (Left) or the vertical (Top) axis.
  bool withinPixel(bool horizontal, float position, float target) const;
  // Counts the steps after which the tray stood where it stood before it was
  // moved (a window manager that keeps it in place, or a step of zero); after
  // a few in a row the slide gives up rather than run for ever.
  bool stalled(float before, float after, int& count) const;

  Form& m_main;
  SkinPalette& m_palette;
  clsGradient& m_gradient;
  std::int16_t& SlideStep;
  std::function<void()> m_mainChangeSkin;
  std::array<std::unique_ptr<SkinTray>, 4> m_trays;

  // The dock positions at full width, per side (right, left, bottom, top);
  // equal to the 16-bit fields whenever those hold them exactly.
  std::array<float, 4> m_exact{};
  // A slide of the side runs (nested slides of one side count once each).
  std::array<int, 4> m_sliding{};

  std::chrono::milliseconds m_stepInterval = kDefaultStepInterval;
  QElapsedTimer m_sinceStep;
  std::function<void()> m_stepHook;
};

}  // namespace orvim
