#pragma once
// A horizontal level meter: the RMS level of the last 50 ms as a bar and the
// peak as a tick, on a scale from -60 dB to 0 dB of full scale, green in the
// range a spoken command should reach, amber towards full scale and red at
// the top, where a take clips.

#include <QWidget>

namespace orvim {

class LevelMeter : public QWidget {
  Q_OBJECT

public:
  static constexpr double kFloorDb = -60.0;

  explicit LevelMeter(QWidget* parent = nullptr);

  void setLevel(double rmsDb, double peakDb);
  double rmsDb() const { return m_rmsDb; }
  double peakDb() const { return m_peakDb; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  double m_rmsDb = -96.0;
  double m_peakDb = -96.0;
};

}  // namespace orvim
