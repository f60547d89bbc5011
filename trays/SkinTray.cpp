#include "trays/SkinTray.h"

#include "platform/Desktop.h"
#include "platform/FontFit.h"
#include "platform/Label.h"
#include "platform/Slider.h"
#include "core/Numeric.h"
#include "core/OrvimError.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>

namespace orvim {

namespace {

// Heading, size and control columns of each tray, in twips.
struct TrayLayout {
  int stop;
  const char* heading;
  const char* objectName;
  // What assistive technology calls the tray: the side it slides out from
  // (its window caption "Adjust Skin" is the same for all four).
  const char* accessibleName;
  double width, height;
  double captionLeft, sliderLeft, textLeft;
};

TrayLayout layoutOf(SkinTray::Side side) {
  switch (side) {
    case SkinTray::Side::Right: return {0, "Adjust Leftmost Skin:", "fRightTray", "Right skin tray", 4440, 1920, 240, 600, 3840};
    case SkinTray::Side::Left: return {1, "Adjust Middle Left Skin:", "fLeftTray", "Left skin tray", 4305, 1920, 120, 480, 3600};
    case SkinTray::Side::Bottom: return {2, "Adjust Middle Right Skin:", "fBottomTray", "Bottom skin tray", 4440, 1920, 240, 600, 3840};
    case SkinTray::Side::Top: return {3, "Adjust Rightmost Skin:", "fTopTray", "Top skin tray", 4440, 2025, 240, 600, 3840};
  }
  return {0, "", "", "", 0, 0, 0, 0, 0};
}

constexpr std::array<double, SkinTray::kRows> kRowTops{480, 960, 1440};
constexpr std::array<const char*, SkinTray::kRows> kRowCaptions{"1st:", "2nd:", "3rd:"};
// What assistive technology calls each row: the colour component it edits.
constexpr std::array<const char*, SkinTray::kRows> kRowComponents{"red", "green", "blue"};
constexpr double kHeadingTop = 120;
constexpr double kSliderWidth = 3015;
constexpr double kTextWidth = 495;
constexpr double kRowHeight = 375;
// The caption labels are shorter than a row; this centres their text on it.
constexpr double kCaptionDrop = 60;
// The least blank between a caption's text and its slider.
constexpr double kCaptionGap = 30;

constexpr int kVkReturn = 13;

// The key code a KeyDown handler sees: Enter (main or keypad) is 13.
int virtualKeyCode(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    default: return static_cast<int>(event.nativeVirtualKey());
  }
}

QString decimalQText(std::int64_t value) { return QString::fromStdString(decimalText(value)); }

double boxValue(const QLineEdit* box) { return leadingNumberValue(box->text().toStdString()); }

}  // namespace

SkinTray::SkinTray(Side side, TwipsScale scale, SkinPalette& palette, clsGradient& gradient,
                   std::function<void()> mainChangeSkin)
    : Form(scale, Form::Kind::Tool, QStringLiteral("Adjust Skin")),
      m_side(side),
      m_stop(layoutOf(side).stop),
      m_palette(palette),
      m_gradient(gradient),
      m_mainChangeSkin(std::move(mainChangeSkin)) {
  setObjectName(QLatin1String(layoutOf(side).objectName));
  setAccessibleName(QLatin1String(layoutOf(side).accessibleName));
  // A tray that slides out leaves the keyboard with the main window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(makeFont(QStringLiteral("MS Sans Serif"), 8.25, false));
  createControls();
  Load();
}

SkinTray::~SkinTray() {
  // The boxes lose the focus while they are destroyed; that is no commit.
  for (QLineEdit* box : m_text) box->removeEventFilter(this);
}

void SkinTray::createControls() {
  const TrayLayout layout = layoutOf(m_side);
  setSizeTwips(static_cast<float>(layout.width), static_cast<float>(layout.height));

  m_labelAdjust = new Label(QLatin1String(layout.heading), makeFont(QStringLiteral("Arial"), 12, true), this);
  m_labelAdjust->setObjectName(QStringLiteral("labelAdjust"));
  // Its colour follows the stop, so it may match the skin behind it.
  m_labelAdjust->setOutlined(true);
  moveTwips(m_labelAdjust, layout.captionLeft, kHeadingTop);

  for (std::size_t row = 0; row < kRows; ++row) {
    const auto index = static_cast<std::int16_t>(row);
    auto* caption = new Label(QLatin1String(kRowCaptions[row]), font(), this);
    caption->setObjectName(QStringLiteral("Label%1").arg(row + 1));
    caption->setOutlined(true);
    moveTwips(caption, layout.captionLeft, kRowTops[row] + kCaptionDrop);
    m_caption[row] = caption;

    auto* slider = new Slider(this);
    slider->setObjectName(QStringLiteral("slider(%1)").arg(row));
    slider->setAccessibleName(QLatin1String(kRowComponents[row]));
    slider->setAccessibleDescription(QLatin1String(layout.heading));
    slider->setRange(0, 255);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(32);
    placeTwips(slider, layout.sliderLeft, kRowTops[row], kSliderWidth, kRowHeight);
    connect(slider, &QSlider::valueChanged, this, [this, index] { sliderValueChanged(index); });
    m_slider[row] = slider;

    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("text(%1)").arg(row));
    box->setAccessibleName(QStringLiteral("%1 value").arg(QLatin1String(kRowComponents[row])));
    box->setAccessibleDescription(QLatin1String(layout.heading));
    placeTwips(box, layout.textLeft, kRowTops[row], kTextWidth, kRowHeight);
    box->installEventFilter(this);
    m_text[row] = box;
  }

  fitCaptions();

  // Focus order row by row, each slider then its box: the order a person
  // reading the tray expects.
  setTabOrder(m_slider[0], m_text[0]);
  setTabOrder(m_text[0], m_slider[1]);
  setTabOrder(m_slider[1], m_text[1]);
  setTabOrder(m_text[1], m_slider[2]);
  setTabOrder(m_slider[2], m_text[2]);
}

// The three captions share one font: the tray's own, or, where the widest
// caption would run into its slider (the stand-in font is wider than the one
// the layout was drawn with, the more so at larger scales), the largest half
// point below it that leaves a small gap.
void SkinTray::fitCaptions() {
  QFont captionFont = font();
  for (std::size_t row = 0; row < kRows; ++row) {
    Label* caption = m_caption[row];
    const int room = m_slider[row]->x() - caption->x() - scale().toPixelsX(kCaptionGap);
    const FittedFont fitted = fitFontToWidth(font(), caption->text(), room, caption);
    if (fitted.font.pointSizeF() < captionFont.pointSizeF()) captionFont = fitted.font;
  }
  if (captionFont == font()) return;
  for (Label* caption : m_caption) {
    caption->setFont(captionFont);
    caption->adjustSize();
  }
}

void SkinTray::Load() {
  for (std::int16_t row = 0; row < kRows; ++row) text(row)->setText(decimalQText(component(row)));
  // A component outside 0-255 (a hand-edited settings entry) shows as stored in
  // its box, while the slider stands at the nearer end of its range; the
  // palette keeps the value until that row is edited.
  for (std::int16_t row = 0; row < kRows; ++row) setSliderPosition(row, component(row));
  paintSkin();
}

void SkinTray::paintSkin() { orvim::paintSkin(m_gradient, m_palette, widthTwips(), this); }

void SkinTray::changeSkin() {
  paintSkin();
  refresh();
  const auto k = static_cast<std::size_t>(m_stop);
  m_labelAdjust->setTextColor(QColor(SkinPalette::channel(m_palette.SkinBlue[k]), SkinPalette::channel(m_palette.SkinRed[k]),
                                     SkinPalette::channel(m_palette.SkinGreen[k])));
  if (m_mainChangeSkin) m_mainChangeSkin();
}

std::int16_t SkinTray::isValidComponent(std::int32_t value) { return (value >= 0 && value <= 255) ? -1 : 0; }

std::int16_t& SkinTray::component(std::int16_t index) {
  const auto k = static_cast<std::size_t>(m_stop);
  switch (index) {
    case 0: return m_palette.SkinRed[k];
    case 1: return m_palette.SkinGreen[k];
    default: return m_palette.SkinBlue[k];
  }
}

void SkinTray::setSliderPosition(std::int16_t index, int position) {
  ++m_programMoves;
  slider(index)->setValue(position);
  --m_programMoves;
}

void SkinTray::sliderValueChanged(std::int16_t index) {
  sliderChange(index);
  if (m_programMoves == 0) sliderScroll(index);
}

void SkinTray::sliderChange(std::int16_t) {}

void SkinTray::sliderScroll(std::int16_t index) {
  try {
    Scroll(index);
  } catch (const OrvimError&) {
    // Another row's box held a typed number beyond 16 bits that was never
    // committed (the wheel moves a slider without taking the focus): that
    // entry is refused like any other, its box shows its slider again, and
    // the edit goes through with the committed values.
    for (std::int16_t row = 0; row < kRows; ++row) {
      try {
        (void)toInt16(boxValue(text(row)));
      } catch (const OrvimError&) {
        restoreBox(row);
      }
    }
    Scroll(index);
  }
}

void SkinTray::Scroll(std::int16_t index) {
  text(index)->setText(decimalQText(slider(index)->value()));
  // All three components come from their boxes, the moved row's included.
  const auto k = static_cast<std::size_t>(m_stop);
  m_palette.SkinRed[k] = toInt16(boxValue(text(0)));
  m_palette.SkinGreen[k] = toInt16(boxValue(text(1)));
  m_palette.SkinBlue[k] = toInt16(boxValue(text(2)));
  changeSkin();
}

void SkinTray::textKeyDown(std::int16_t index, int keyCode) {
  if (keyCode == kVkReturn) commit(index);
}

void SkinTray::textLostFocus(std::int16_t index) { commit(index); }

// Enter or leaving the box: "12abc" shows 12 afterwards, "7.5" shows 8, an
// empty box 0; "256", "-1", "255.5" and numbers beyond 32 bits are refused
// and the box shows its slider again. A refusal changes nothing else.
void SkinTray::commit(std::int16_t index) {
  try {
    const std::int32_t v = toInt32(boxValue(text(index)));
    if (isValidComponent(v)) {
      setSliderPosition(index, toInt32(boxValue(text(index))));
      Scroll(index);
    } else {
      restoreBox(index);
    }
  } catch (const OrvimError&) {
    restoreBox(index);
  }
}

void SkinTray::restoreBox(std::int16_t index) { text(index)->setText(decimalQText(slider(index)->value())); }

bool SkinTray::eventFilter(QObject* watched, QEvent* event) {
  for (std::int16_t row = 0; row < kRows; ++row) {
    if (watched != text(row)) continue;
    switch (event->type()) {
      case QEvent::KeyPress: textKeyDown(row, virtualKeyCode(*static_cast<QKeyEvent*>(event))); break;
      case QEvent::FocusOut:
        // A context menu of the box takes the focus only for a moment.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) textLostFocus(row);
        break;
      default: break;
    }
    // The box still handles the event itself: Enter edits nothing and keeps
    // the focus where it is.
    return false;
  }
  return Form::eventFilter(watched, event);
}

}  // namespace orvim
