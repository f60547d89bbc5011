#pragma once
// A borderless top-level window placed in twips, with a retained image that it
// shows whenever it repaints (what the skin painter draws stays as its
// background). Child controls are placed in twips too. The window knows
// nothing of what is drawn or of the controls' roles: the main window and the
// trays build on it.

#include "platform/TwipsScale.h"
#include "core/DrawingSurface.h"
#include "core/RasterImage.h"

#include <QWidget>

namespace orvim {

class Form : public QWidget, public DrawingSurface {
  Q_OBJECT

public:
  // Main: an ordinary borderless top-level window with a task bar entry.
  // Tool: borderless too, but kept out of the task bar (the skin trays).
  enum class Kind { Main, Tool };

  Form(TwipsScale scale, Kind kind, const QString& caption);

  const TwipsScale& scale() const { return m_scale; }

  // Geometry in twips. A position set in twips reads back exactly as set for as
  // long as the window stands on the pixel it was put at; a position the
  // window system chose (a drag) reads back from the pixels.
  float leftTwips() const;
  float topTwips() const;
  float widthTwips() const { return m_widthTwips; }
  float heightTwips() const { return m_heightTwips; }
  void setLeftTwips(float left);
  void setTopTwips(float top);
  void setPositionTwips(float left, float top);
  // Sets the size and gives the retained image the matching pixel size.
  void setSizeTwips(float width, float height);

  // Places a child control at a rectangle given in twips.
  void placeTwips(QWidget* control, double left, double top, double width, double height) const;
  void moveTwips(QWidget* control, double left, double top) const;

  // Brings the window to the front of the window order without taking the
  // keyboard focus from another window of the program; an open message box
  // stays above it.
  void bringToFront();
  // Repaints the window from its retained image at once.
  void refresh();

  RasterImage& retainedImage() { return m_image; }
  const RasterImage& retainedImage() const { return m_image; }

  // Drawing surface of the skin painter.
  SurfaceKind surfaceKind() const override { return SurfaceKind::Form; }
  bool autoRedraw() const override { return m_autoRedraw; }
  void setAutoRedraw(bool value) override { m_autoRedraw = value; }
  std::int32_t scaleMode() const override { return m_scaleMode; }
  void setScaleMode(std::int32_t mode) override { m_scaleMode = mode; }
  double scaleX(double value, std::int32_t fromUnit, std::int32_t toUnit) const override;
  double scaleHeight() const override;
  gdi::HDC hDC() override { return m_image.dc(); }

signals:
  // The mouse moved over the window's own surface (not over a child control).
  void surfaceMouseMoved();
  // The window painted itself.
  void painted();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  TwipsScale m_scale;
  float m_leftTwips = 0;
  float m_topTwips = 0;
  float m_widthTwips = 0;
  float m_heightTwips = 0;
  RasterImage m_image;
  bool m_autoRedraw = true;
  std::int32_t m_scaleMode = kScaleTwips;
};

}  // namespace orvim
