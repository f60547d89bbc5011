#pragma once
// One skin tray: a small borderless tool window that edits one colour stop of
// the skin palette with a slider and a text box per component (red, green,
// blue), and shows the whole four-stop skin as its own background. Every edit
// writes the palette, repaints the tray and hands on to the main window's
// repaint. Where the tray stands, and when it is shown or hidden, belongs to
// TrayDock; the main window is reached only through the repaint it is given.

#include "gradient/SkinPalette.h"
#include "gradient/clsGradient.h"
#include "platform/Form.h"

#include <array>
#include <cstdint>
#include <functional>

class QLineEdit;
class QSlider;

namespace orvim {

class Label;

class SkinTray : public Form {
  Q_OBJECT

public:
  // The side of the main window the tray slides out from; it fixes the stop
  // the tray edits, its heading, its size and its control positions.
  enum class Side { Right, Left, Bottom, Top };
  static constexpr int kRows = 3;

  // Creates the window and its controls, then runs Load: the boxes and
  // sliders take the stop's components and the skin is painted. The tray is
  // not shown.
  SkinTray(Side side, TwipsScale scale, SkinPalette& palette, clsGradient& gradient,
           std::function<void()> mainChangeSkin);
  ~SkinTray() override;

  Side side() const { return m_side; }
  // The palette stop this tray edits: 0 right, 1 left, 2 bottom, 3 top.
  int stop() const { return m_stop; }

  // Repaints the tray's skin, shows it at once, gives the heading the stop's
  // colour turned round (red from blue, green from red, blue from green) and
  // runs the main window's repaint.
  void changeSkin();

  QSlider* slider(int row) const { return m_slider[static_cast<std::size_t>(row)]; }
  QLineEdit* text(int row) const { return m_text[static_cast<std::size_t>(row)]; }
  Label* labelAdjust() const { return m_labelAdjust; }
  Label* caption(int row) const { return m_caption[static_cast<std::size_t>(row)]; }

  // True (-1) exactly when 0 <= value <= 255, false (0) otherwise.
  static std::int16_t isValidComponent(std::int32_t value);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void createControls();
  void fitCaptions();
  void Load();
  void paintSkin();
  // Program-set slider position: runs Change but not Scroll.
  void setSliderPosition(std::int16_t index, int position);
  void sliderValueChanged(std::int16_t index);
  // The user moved slider(index).
  void sliderScroll(std::int16_t index);
  // Runs whenever a slider's position changes, the program's own settings
  // included. It has nothing to do.
  void sliderChange(std::int16_t index);
  void Scroll(std::int16_t index);
  void textKeyDown(std::int16_t index, int keyCode);
  void textLostFocus(std::int16_t index);
  void commit(std::int16_t index);
  void restoreBox(std::int16_t index);
  std::int16_t& component(std::int16_t index);

  Side m_side;
  int m_stop;
  SkinPalette& m_palette;
  clsGradient& m_gradient;
  std::function<void()> m_mainChangeSkin;
  Label* m_labelAdjust = nullptr;
  std::array<Label*, kRows> m_caption{};
  std::array<QSlider*, kRows> m_slider{};
  std::array<QLineEdit*, kRows> m_text{};
  // Depth of program-set slider positions in progress (they run no Scroll).
  int m_programMoves = 0;
};

}  // namespace orvim
