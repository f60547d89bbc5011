/*
 * Keeps a borderless window whose geometry is given in twips and whose surface is a retained pixel
 * image. Setters store the twips they were given and apply the converted pixels to the widget; the
 * position getters return the stored twips while these still match the widget's real position.
 * setSizeTwips sizes the window and m_image together, and paintEvent copies that image to the
 * screen.
 */
#include "platform/Form.h"

#include "platform/AccessibleRoles.h"
#include "platform/QtMessageBox.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace orvim {

Form::Form(TwipsScale scale, Kind kind, const QString& caption) : m_scale(scale) {
  Qt::WindowFlags flags = Qt::FramelessWindowHint;
  switch (kind) {
    case Kind::Main: flags |= Qt::Window; break;
    case Kind::Tool: flags |= Qt::Tool; break;
  }
  setWindowFlags(flags);
  setWindowTitle(caption);
  // A window of its own to assistive technology (a frame), not a filler.
  setAccessibleRole(this, QAccessible::Window);
  setMouseTracking(true);
  // The retained image covers every pixel, so Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Converting x() back would lose what rounding dropped: at 15 twips to a pixel, a left of 100
// falls between two pixels. Once the window has been moved to another pixel by other means, the
// stored value no longer matches and the real position is used.
float Form::leftTwips() const {
  if (m_scale.toPixelsX(m_leftTwips) == x()) return m_leftTwips;
  return static_cast<float>(m_scale.toTwipsX(x()));
}

float Form::topTwips() const {
  if (m_scale.toPixelsY(m_topTwips) == y()) return m_topTwips;
  return static_cast<float>(m_scale.toTwipsY(y()));
}

void Form::setLeftTwips(float left) { setPositionTwips(left, topTwips()); }
void Form::setTopTwips(float top) { setPositionTwips(leftTwips(), top); }

void Form::setPositionTwips(float left, float top) {
  m_leftTwips = left;
  m_topTwips = top;
  move(m_scale.toPixelsX(left), m_scale.toPixelsY(top));
}

void Form::setSizeTwips(float width, float height) {
  m_widthTwips = width;
  m_heightTwips = height;
  const int w = m_scale.toPixelsX(width);
  const int h = m_scale.toPixelsY(height);
  setFixedSize(w, h);
  m_image.resize(w, h);
}

void Form::placeTwips(QWidget* control, double left, double top, double width, double height) const {
  control->setGeometry(m_scale.toPixelsX(left), m_scale.toPixelsY(top), m_scale.toPixelsX(width),
                       m_scale.toPixelsY(height));
}

void Form::moveTwips(QWidget* control, double left, double top) const {
  control->move(m_scale.toPixelsX(left), m_scale.toPixelsY(top));
}

void Form::bringToFront() {
  raise();
  // Raising the form alone could leave it covering an open message box.
  raiseOpenBoxes();
}

void Form::refresh() { repaint(); }

double Form::scaleX(double value, std::int32_t fromUnit, std::int32_t toUnit) const {
  // Any unit but kScalePixels counts as twips: at 15 twips to a pixel, 30 twips become 30 * 1 / 15
  // = 2 pixels.
  const auto twipsPer = [this](std::int32_t unit) { return unit == kScalePixels ? m_scale.twipsPerPixelX() : 1.0; };
  return value * twipsPer(fromUnit) / twipsPer(toUnit);
}

double Form::scaleHeight() const {
  const double pixels = m_image.height();
  return m_scaleMode == kScalePixels ? pixels : pixels * m_scale.twipsPerPixelY();
}

void Form::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_image.width() > 0 && m_image.height() > 0) {
    // This QImage borrows the pixels of m_image without copying them, so m_image must not be
    // resized while view is in use.
    const QImage view(reinterpret_cast<const uchar*>(m_image.bits()), m_image.width(), m_image.height(),
                      m_image.width() * 4, QImage::Format_RGB32);
    painter.drawImage(QPoint(0, 0), view);
  }
  emit painted();
}

void Form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window mapped while a message box is open lands on top of it when no
  // window manager keeps the box above.
  raiseOpenBoxes();
}

void Form::mouseMoveEvent(QMouseEvent* event) {
  emit surfaceMouseMoved();
  QWidget::mouseMoveEvent(event);
}

}  // namespace orvim
