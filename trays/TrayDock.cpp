#include "trays/TrayDock.h"

#include "platform/Desktop.h"
#include "core/Numeric.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <limits>

namespace orvim {

namespace {

// A tray that stood still this many steps in a row ends its slide there.
constexpr int kMaxStalledSteps = 5;

// The dock state's 16-bit form of a whole-twip position; beyond the range it
// holds the nearer limit.
std::int16_t saturate16(float whole) {
  constexpr float lo = std::numeric_limits<std::int16_t>::min();
  constexpr float hi = std::numeric_limits<std::int16_t>::max();
  if (!(whole >= lo)) return std::numeric_limits<std::int16_t>::min();
  if (whole > hi) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(whole);
}

// near16 of a position: the nearest whole twip (ties to even) into the field,
// and the same whole twip at full width for the slide to run to.
void setTarget(std::int16_t& field, float& exact, float twips) {
  exact = toSingle(roundHalfEven(twips));
  field = saturate16(exact);
}

}  // namespace

TrayDock::TrayDock(Form& main, SkinPalette& palette, clsGradient& gradient, std::int16_t& slideStep,
                   std::function<void()> mainChangeSkin)
    : m_main(main),
      m_palette(palette),
      m_gradient(gradient),
      SlideStep(slideStep),
      m_mainChangeSkin(std::move(mainChangeSkin)) {}

TrayDock::~TrayDock() = default;

void TrayDock::resetFlags() {
  rightTrayOpen = kFalse;
  leftTrayOpen = kFalse;
  bottomTrayOpen = kFalse;
  topTrayOpen = kFalse;
}

SkinTray& TrayDock::ensureTray(Side side) {
  auto& slot = m_trays[index(side)];
  if (!slot) slot = std::make_unique<SkinTray>(side, m_main.scale(), m_palette, m_gradient, m_mainChangeSkin);
  return *slot;
}

std::int16_t TrayDock::isOpen(Side side) const {
  switch (side) {
    case Side::Right: return rightTrayOpen;
    case Side::Left: return leftTrayOpen;
    case Side::Bottom: return bottomTrayOpen;
    case Side::Top: return topTrayOpen;
  }
  return kFalse;
}

void TrayDock::slideOut(Side side) {
  switch (side) {
    case Side::Right: slideOutRight(); break;
    case Side::Left: slideOutLeft(); break;
    case Side::Bottom: slideOutBottom(); break;
    case Side::Top: slideOutTop(); break;
  }
}

void TrayDock::slideIn(Side side) {
  switch (side) {
    case Side::Right: slideInRight(); break;
    case Side::Left: slideInLeft(); break;
    case Side::Bottom: slideInBottom(); break;
    case Side::Top: slideInTop(); break;
  }
}

// Every loop below reads the tray's position afresh at each test, so a slide
// run inside one of its steps (the same tray clicked again, "T", a re-dock)
// leaves the outer slide to go on from wherever the tray then stands.
//
// End tests: a slide that clamps has reached its end once its last move put
// the tray there and the tray reads back within one pixel of it (a window
// system that places whole pixels may put it up to half a pixel away, and the
// exact test would then never hold). A slide in without clamping passes its
// end by whole steps, so its plain test always ends it.

void TrayDock::slideOutRight() {
  if (rightTrayOpen) return;
  const float L = m_main.leftTwips();
  const float T = m_main.topTwips();
  const float W = m_main.widthTwips();
  SkinTray& tray = ensureTray(Side::Right);
  tray.setLeftTwips(L);
  tray.setTopTwips(T + 600);
  tray.show();
  setTarget(rightTrayTarget, m_rightTarget, W + L - 180);
  int stalls = 0;
  while (tray.leftTwips() < m_rightTarget) {
    const float before = tray.leftTwips();
    const bool toEnd = before + SlideStep > m_rightTarget;
    tray.setLeftTwips(toEnd ? m_rightTarget : before + SlideStep);
    step();
    if (toEnd && withinPixelX(tray.leftTwips(), m_rightTarget)) break;
    if (stalled(before, tray.leftTwips(), stalls)) break;
  }
  rightTrayOpen = kTrue;
}

// No clamping: the tray may stop up to SlideStep - 1 twips left of L.
void TrayDock::slideInRight() {
  if (!rightTrayOpen) return;
  SkinTray& tray = ensureTray(Side::Right);
  setTarget(rightTrayTarget, m_rightTarget, m_main.leftTwips());
  int stalls = 0;
  while (tray.leftTwips() > m_rightTarget) {
    const float before = tray.leftTwips();
    tray.setLeftTwips(before - SlideStep);
    step();
    if (stalled(before, tray.leftTwips(), stalls)) break;
  }
  tray.hide();
  rightTrayOpen = kFalse;
}

// The end is taken afresh at every test from the main window's current Left
// and the tray's width, so the tray follows a main window that moves meanwhile.
void TrayDock::slideOutLeft() {
  if (leftTrayOpen) return;
  const float L = m_main.leftTwips();
  const float T = m_main.topTwips();
  SkinTray& tray = ensureTray(Side::Left);
  tray.setLeftTwips(L);
  tray.setTopTwips(T + 600);
  tray.show();
  const auto end = [&] { return m_main.leftTwips() - tray.widthTwips() + 100; };
  int stalls = 0;
  while (end() < tray.leftTwips()) {
    const float before = tray.leftTwips();
    const bool toEnd = end() > before - SlideStep;
    tray.setLeftTwips(toEnd ? end() : before - SlideStep);
    step();
    if (toEnd && withinPixelX(tray.leftTwips(), end())) break;
    if (stalled(before, tray.leftTwips(), stalls)) break;
  }
  setTarget(leftTrayOffset, m_leftOffset, tray.widthTwips() - 100);
  leftTrayOpen = kTrue;
}

// No clamping: the tray may stop up to SlideStep - 1 twips right of L.
void TrayDock::slideInLeft() {
  if (!leftTrayOpen) return;
  SkinTray& tray = ensureTray(Side::Left);
  int stalls = 0;
  while (tray.leftTwips() < m_main.leftTwips()) {
    const float before = tray.leftTwips();
    tray.setLeftTwips(before + SlideStep);
    step();
    if (stalled(before, tray.leftTwips(), stalls)) break;
  }
  tray.hide();
  leftTrayOpen = kFalse;
}

void TrayDock::slideOutBottom() {
  if (bottomTrayOpen) return;
  const float L = m_main.leftTwips();
  const float T = m_main.topTwips();
  const float H = m_main.heightTwips();
  SkinTray& tray = ensureTray(Side::Bottom);
  tray.setLeftTwips(L + 450);
  tray.setTopTwips(T + H / 2);
  tray.show();
  setTarget(bottomTrayTarget, m_bottomTarget, H + T - 100);
  int stalls = 0;
  while (tray.topTwips() < m_bottomTarget) {
    const float before = tray.topTwips();
    const bool toEnd = before + SlideStep > m_bottomTarget;
    tray.setTopTwips(toEnd ? m_bottomTarget : before + SlideStep);
    step();
    if (toEnd && withinPixelY(tray.topTwips(), m_bottomTarget)) break;
    if (stalled(before, tray.topTwips(), stalls)) break;
  }
  bottomTrayOpen = kTrue;
}

// No clamping: the tray may stop up to SlideStep - 1 twips above T + H / 2.
void TrayDock::slideInBottom() {
  if (!bottomTrayOpen) return;
  SkinTray& tray = ensureTray(Side::Bottom);
  setTarget(bottomTrayTarget, m_bottomTarget, m_main.heightTwips() / 2 + m_main.topTwips());
  int stalls = 0;
  while (tray.topTwips() > m_bottomTarget) {
    const float before = tray.topTwips();
    tray.setTopTwips(before - SlideStep);
    step();
    if (stalled(before, tray.topTwips(), stalls)) break;
  }
  tray.hide();
  bottomTrayOpen = kFalse;
}

void TrayDock::slideOutTop() {
  if (topTrayOpen) return;
  const float L = m_main.leftTwips();
  const float T = m_main.topTwips();
  SkinTray& tray = ensureTray(Side::Top);
  tray.setLeftTwips(L + 450);
  tray.setTopTwips(T + 100);
  tray.show();
  setTarget(topTrayTarget, m_topTarget, T - tray.heightTwips() + 100);
  int stalls = 0;
  while (tray.topTwips() > m_topTarget) {
    const float before = tray.topTwips();
    const bool toEnd = !(before - SlideStep >= m_topTarget);
    tray.setTopTwips(toEnd ? m_topTarget : before - SlideStep);
    step();
    if (toEnd && withinPixelY(tray.topTwips(), m_topTarget)) break;
    if (stalled(before, tray.topTwips(), stalls)) break;
  }
  topTrayOpen = kTrue;
}

// Clamped: the top tray stops exactly at T + 100.
void TrayDock::slideInTop() {
  if (!topTrayOpen) return;
  SkinTray& tray = ensureTray(Side::Top);
  setTarget(topTrayTarget, m_topTarget, m_main.topTwips() + 100);
  int stalls = 0;
  while (tray.topTwips() < m_topTarget) {
    const float before = tray.topTwips();
    const bool toEnd = before + SlideStep > m_topTarget;
    tray.setTopTwips(toEnd ? m_topTarget : before + SlideStep);
    step();
    if (toEnd && withinPixelY(tray.topTwips(), m_topTarget)) break;
    if (stalled(before, tray.topTwips(), stalls)) break;
  }
  tray.hide();
  topTrayOpen = kFalse;
}

void TrayDock::toggleTrays() {
  if (rightTrayOpen && leftTrayOpen && topTrayOpen && bottomTrayOpen) {
    slideInRight();
    slideInLeft();
    slideInBottom();
    slideInTop();
  } else {
    slideOutRight();
    slideOutLeft();
    slideOutBottom();
    slideOutTop();
  }
}

void TrayDock::reDock() {
  const float L = m_main.leftTwips();
  const float T = m_main.topTwips();
  const float W = m_main.widthTwips();
  const float H = m_main.heightTwips();
  if (rightTrayOpen) {
    SkinTray& tray = ensureTray(Side::Right);
    tray.setLeftTwips(W + L - 180);
    tray.setTopTwips(T + 600);
  }
  if (leftTrayOpen) {
    SkinTray& tray = ensureTray(Side::Left);
    tray.setLeftTwips(L - m_leftOffset);
    tray.setTopTwips(T + 600);
  }
  if (bottomTrayOpen) {
    SkinTray& tray = ensureTray(Side::Bottom);
    tray.setLeftTwips(L + 450);
    tray.setTopTwips(H + T - 100);
  }
  if (topTrayOpen) {
    SkinTray& tray = ensureTray(Side::Top);
    tray.setLeftTwips(L + 450);
    tray.setTopTwips(T - tray.heightTwips() + 100);
  }
}

void TrayDock::reShow() {
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    if (isOpen(side) && !ensureTray(side).isVisible()) ensureTray(side).show();
  }
}

void TrayDock::closeAll() {
  for (auto& tray : m_trays) {
    if (tray) tray->close();
  }
}

void TrayDock::step() {
  m_main.bringToFront();
  if (m_stepHook) m_stepHook();
  processPendingEvents();
  pace();
}

void TrayDock::pace() {
  if (m_stepInterval.count() > 0 && m_sinceStep.isValid()) {
    const auto remaining = m_stepInterval.count() - m_sinceStep.elapsed();
    if (remaining > 0) {
      // Waits with the events running, so clicks and ticks during the wait
      // are handled as promptly as between steps.
      QEventLoop wait;
      QTimer::singleShot(std::chrono::milliseconds(remaining), Qt::PreciseTimer, &wait, &QEventLoop::quit);
      wait.exec();
    }
  }
  m_sinceStep.start();
}

bool TrayDock::withinPixelX(float position, float target) const {
  return std::fabs(position - target) < m_main.scale().twipsPerPixelX();
}

bool TrayDock::withinPixelY(float position, float target) const {
  return std::fabs(position - target) < m_main.scale().twipsPerPixelY();
}

bool TrayDock::stalled(float before, float after, int& count) const {
  count = (after == before) ? count + 1 : 0;
  return count >= kMaxStalledSteps;
}

}  // namespace orvim
