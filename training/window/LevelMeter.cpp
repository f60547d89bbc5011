/*
 * Draws two sound levels on one horizontal decibel scale. setLevel stores the values and asks for
 * a repaint; paintEvent later turns them into x positions through fraction, so several calls may
 * end in one paint. Values beyond the scale are stored as given and limited only when drawn or
 * described.
 */
#include "training/window/LevelMeter.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace orvim {

namespace {
// Where the colours change: speech at a good distance from the microphone
// peaks well below -6 dB; above that a take is close to clipping.
constexpr double kAmberDb = -12.0;
constexpr double kRedDb = -3.0;

// Maps the floor to 0 and 0 dB to 1, limited at both ends: -12 dB gives (-12 + 60) / 60 = 0.8, and
// the starting value of -96 dB gives 0.
double fraction(double db) { return std::clamp((db - LevelMeter::kFloorDb) / -LevelMeter::kFloorDb, 0.0, 1.0); }
}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Input level"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(double rmsDb, double peakDb) {
  m_rmsDb = rmsDb;
  m_peakDb = peakDb;
  setAccessibleDescription(QStringLiteral("%1 dB").arg(qRound(std::max(rmsDb, kFloorDb))));
  update();
}

QSize LevelMeter::sizeHint() const { return {fontMetrics().averageCharWidth() * 40, fontMetrics().height()}; }
QSize LevelMeter::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 10, fontMetrics().height()}; }

void LevelMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Half a pixel inwards, so that the one-pixel outline lies within the widget.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPalette& pal = palette();
  painter.fillRect(rect(), pal.color(QPalette::Base));
  const QRectF inner = frame.adjusted(2, 2, -2, -2);
  const auto xOf = [&inner](double db) { return inner.left() + inner.width() * fraction(db); };

  // The bar in three colour bands, each drawn only as far as the level goes.
  const double level = xOf(m_rmsDb);
  const struct {
    double fromDb, toDb;
    QColor colour;
  } bands[] = {{kFloorDb, kAmberDb, QColor(0x3c, 0xa0, 0x3c)},
               {kAmberDb, kRedDb, QColor(0xe0, 0xa0, 0x20)},
               {kRedDb, 0.0, QColor(0xd0, 0x30, 0x30)}};
  // At -6 dB the level lies at 0.9 of the width: green fills 0 to 0.8 and amber 0.8 to 0.9. Red
  // would start at 0.95, right of the level, so it is skipped.
  for (const auto& band : bands) {
    const double left = xOf(band.fromDb);
    const double right = std::min(level, xOf(band.toDb));
    if (right > left) painter.fillRect(QRectF(left, inner.top(), right - left, inner.height()), band.colour);
  }
  // At or below the floor the tick would stick to the left edge, so none is drawn.
  if (m_peakDb > kFloorDb) {
    const double x = xOf(m_peakDb);
    painter.fillRect(QRectF(x - 1.0, inner.top(), 2.0, inner.height()),
                     m_peakDb >= kRedDb ? QColor(0xd0, 0x30, 0x30) : pal.color(QPalette::Text));
  }
  // Drawn last, since the background fill covers the whole widget.
  painter.setPen(pal.color(QPalette::Mid));
  painter.drawRect(frame);
}

}  // namespace orvim
