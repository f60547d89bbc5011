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

// Where a slide runs, from the main window's Left, Top, Width and Height (L,
// T, W, H) and the tray's own width and height (w, h), all in twips.
struct Frame {
  float L, T, W, H, w, h;
};

struct Place {
  float left, top;
};

// Where the slide out begins.
Place besideStart(const Frame& g) { return {g.L, g.T + 600}; }
Place belowStart(const Frame& g) { return {g.L + 450, g.T + g.H / 2}; }
Place aboveStart(const Frame& g) { return {g.L + 450, g.T + 100}; }
// Where the slide out ends: the docked place along the axis of travel.
float rightDocked(const Frame& g) { return g.W + g.L - 180; }
float leftDocked(const Frame& g) { return g.L - g.w + 100; }
float bottomDocked(const Frame& g) { return g.H + g.T - 100; }
float topDocked(const Frame& g) { return g.T - g.h + 100; }
// Where the slide in ends.
float mainLeft(const Frame& g) { return g.L; }
float belowHome(const Frame& g) { return g.H / 2 + g.T; }
float aboveHome(const Frame& g) { return g.T + 100; }

// The coordinate of the tray that a slide changes.
enum class Axis { Left, Top };

// The two slides of one side. Each moves the tray along one axis, outwards
// from under the main window and back; the sides differ only in these facts.
struct SlideFacts {
  std::int16_t TrayDock::*open;
  // A fixed end: the target of the current (or last) slide. Ends afresh: the
  // docked tray's offset from the main window's Left.
  std::int16_t TrayDock::*field;
  Axis moves;
  float outward;  // +1: out to the right or down; -1: to the left or up
  Place (*start)(const Frame&);
  float (*outEnd)(const Frame&);
  float (*inEnd)(const Frame&);
  // Both ends read afresh from the main window at every test (the tray
  // follows a main window that moves meanwhile), else fixed when the slide
  // begins. Such a tray, once docked, keeps its offset from the main window's
  // Left, and a re-dock places it by that offset.
  bool endsAfresh;
  bool clampedIn;  // the slide in stops exactly at its end, else it may pass it
};

// In the order of Side.
const std::array<SlideFacts, 4> kSlides{{
    // open flag                field                        moves       out start        out end       in end     afresh clamped in
    {&TrayDock::rightTrayOpen,  &TrayDock::rightTrayTarget,  Axis::Left, +1, besideStart, rightDocked,  mainLeft,  false, false},
    {&TrayDock::leftTrayOpen,   &TrayDock::leftTrayOffset,   Axis::Left, -1, besideStart, leftDocked,   mainLeft,  true,  false},
    {&TrayDock::bottomTrayOpen, &TrayDock::bottomTrayTarget, Axis::Top,  +1, belowStart,  bottomDocked, belowHome, false, false},
    {&TrayDock::topTrayOpen,    &TrayDock::topTrayTarget,    Axis::Top,  -1, aboveStart,  topDocked,    aboveHome, false, true},
}};

const SlideFacts& factsOf(SkinTray::Side side) { return kSlides[static_cast<std::size_t>(side)]; }

Frame frameOf(const Form& main, const SkinTray& tray) {
  return {main.leftTwips(), main.topTwips(), main.widthTwips(), main.heightTwips(), tray.widthTwips(),
          tray.heightTwips()};
}

float along(const SkinTray& tray, Axis axis) { return axis == Axis::Left ? tray.leftTwips() : tray.topTwips(); }

// Moves the tray to position along the axis of its slide, and across it to
// where its slide out begins by the main window as it stands now: a main
// window moved during the slide takes the tray along, and a window manager
// that placed the tray elsewhere when it was shown is overruled.
void moveAlong(SkinTray& tray, const SlideFacts& facts, const Frame& now, float position) {
  const Place start = facts.start(now);
  if (facts.moves == Axis::Left) {
    tray.setPositionTwips(position, start.top);
  } else {
    tray.setPositionTwips(start.left, position);
  }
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
  for (const SlideFacts& facts : kSlides) this->*facts.open = kFalse;
}

SkinTray& TrayDock::ensureTray(Side side) {
  auto& slot = m_trays[index(side)];
  if (!slot) slot = std::make_unique<SkinTray>(side, m_main.scale(), m_palette, m_gradient, m_mainChangeSkin);
  return *slot;
}

std::int16_t TrayDock::isOpen(Side side) const { return this->*factsOf(side).open; }

// Both loops read the tray's position afresh at each test, so a slide run
// inside one of its steps (the same tray clicked again, "T", a re-dock)
// leaves the outer slide to go on from wherever the tray then stands. They
// compare positions multiplied by the direction of travel (+1 or -1, which
// changes no value), so "not yet at the end" is one test for every side.
//
// End tests: a slide that clamps has reached its end once its last move put
// the tray there and the tray reads back within one pixel of it (a window
// system that places whole pixels may put it up to half a pixel away, and the
// exact test would then never hold). A slide in without clamping passes its
// end by whole steps, so its plain test always ends it.

// Counts a running slide of one side for as long as it lives.
class SlideRunning {
public:
  explicit SlideRunning(int& count) : m_count(count) { ++m_count; }
  ~SlideRunning() { --m_count; }
  SlideRunning(const SlideRunning&) = delete;
  SlideRunning& operator=(const SlideRunning&) = delete;

private:
  int& m_count;
};

void TrayDock::runSlideOut(Side side) {
  const SlideFacts& facts = factsOf(side);
  if (this->*facts.open) return;
  const SlideRunning running(m_sliding[index(side)]);
  // The main window as it stands now, the tray's size once it exists (its
  // first slide out creates it).
  Frame atStart{m_main.leftTwips(), m_main.topTwips(), m_main.widthTwips(), m_main.heightTwips(), 0, 0};
  SkinTray& tray = ensureTray(side);
  atStart.w = tray.widthTwips();
  atStart.h = tray.heightTwips();
  const Place start = facts.start(atStart);
  tray.setLeftTwips(start.left);
  tray.setTopTwips(start.top);
  tray.show();
  float& exact = m_exact[index(side)];
  if (!facts.endsAfresh) setTarget(this->*facts.field, exact, facts.outEnd(atStart));
  const auto end = [&] { return facts.endsAfresh ? facts.outEnd(frameOf(m_main, tray)) : exact; };
  const float dir = facts.outward;
  int stalls = 0;
  while (dir * along(tray, facts.moves) < dir * end()) {
    const float before = along(tray, facts.moves);
    const float next = before + dir * SlideStep;
    const float to = end();
    const bool toEnd = dir * next > dir * to;
    moveAlong(tray, facts, frameOf(m_main, tray), toEnd ? to : next);
    step();
    if (toEnd && withinPixel(facts.moves == Axis::Left, along(tray, facts.moves), end())) break;
    if (stalled(before, along(tray, facts.moves), stalls)) break;
  }
  if (facts.endsAfresh) setTarget(this->*facts.field, exact, tray.widthTwips() - 100);
  this->*facts.open = kTrue;
  // The main window may have moved while the tray slid (a drag during the
  // slide): the tray docks where the window stands now, not where it stood.
  dock(side);
}

void TrayDock::runSlideIn(Side side) {
  const SlideFacts& facts = factsOf(side);
  if (!(this->*facts.open)) return;
  const SlideRunning running(m_sliding[index(side)]);
  SkinTray& tray = ensureTray(side);
  float& exact = m_exact[index(side)];
  if (!facts.endsAfresh) setTarget(this->*facts.field, exact, facts.inEnd(frameOf(m_main, tray)));
  const auto end = [&] { return facts.endsAfresh ? facts.inEnd(frameOf(m_main, tray)) : exact; };
  const float dir = -facts.outward;
  int stalls = 0;
  while (dir * along(tray, facts.moves) < dir * end()) {
    const float before = along(tray, facts.moves);
    const float next = before + dir * SlideStep;
    const float to = end();
    const bool toEnd = facts.clampedIn && dir * next > dir * to;
    moveAlong(tray, facts, frameOf(m_main, tray), toEnd ? to : next);
    step();
    if (toEnd && withinPixel(facts.moves == Axis::Left, along(tray, facts.moves), end())) break;
    if (stalled(before, along(tray, facts.moves), stalls)) break;
  }
  tray.hide();
  this->*facts.open = kFalse;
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

// Along its axis an open tray goes to the end of its slide out (by its offset
// when its ends are taken afresh), across it to where that slide began.
void TrayDock::reDock() {
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    if (isOpen(side)) dock(side);
  }
}

void TrayDock::followMainWindow() {
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    if (isOpen(side) && m_sliding[index(side)] == 0) dock(side);
  }
}

void TrayDock::dock(Side side) {
  const SlideFacts& facts = factsOf(side);
  SkinTray& tray = ensureTray(side);
  const Frame now = frameOf(m_main, tray);
  moveAlong(tray, facts, now, facts.endsAfresh ? now.L - m_exact[index(side)] : facts.outEnd(now));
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

bool TrayDock::withinPixel(bool horizontal, float position, float target) const {
  const double pixel = horizontal ? m_main.scale().twipsPerPixelX() : m_main.scale().twipsPerPixelY();
  return std::fabs(position - target) < pixel;
}

bool TrayDock::stalled(float before, float after, int& count) const {
  count = (after == before) ? count + 1 : 0;
  return count >= kMaxStalledSteps;
}

}  // namespace orvim
