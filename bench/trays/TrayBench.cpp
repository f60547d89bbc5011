// Tray benchmark, headless: the time from a slider's Scroll (the user dragging
// the thumb) to both the tray and the main window repainted with the new skin,
// over the 256 positions of a drag, several drags. The baseline, measured in
// the same run, is the repaint of the same two windows without a new skin.
// Prints per-position medians, the ratio to the baseline, and last the line
// "scroll_repaint_p50_ms=... scroll_repaint_p95_ms=...".
// Usage: tray-bench [DRAGS]

#include "app/fMain.h"
#include "platform/Desktop.h"
#include "tests/support/FakeServices.h"
#include "trays/TrayDock.h"

#include <QApplication>
#include <QSlider>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvim;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The offscreen platform cannot raise windows and says so at every repaint of
// the main window; everything else still goes to stderr.
void dropRaiseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support raise()"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[at];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(dropRaiseWarnings);
  QApplication app(argc, argv);
  installFontSubstitutes();
  const int drags = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  test::ScriptedMessageBox boxes;
  test::MemorySettingsStore settings;
  fMain window(TwipsScale(15, 15), {boxes, settings, [] {}});
  window.startUp();
  TrayDock& dock = window.trayDock();
  dock.setStepInterval(std::chrono::milliseconds(0));
  dock.slideOutRight();
  SkinTray& tray = *dock.tray(SkinTray::Side::Right);
  QSlider* slider = tray.slider(0);
  QApplication::processEvents();

  int trayPaints = 0;
  int mainPaints = 0;
  QObject::connect(&tray, &Form::painted, [&] { ++trayPaints; });
  QObject::connect(&window, &Form::painted, [&] { ++mainPaints; });

  constexpr int kPositions = 256;
  std::vector<std::vector<double>> perPosition(kPositions);
  std::vector<double> all;
  std::vector<double> baseline;
  slider->setSliderDown(true);  // the thumb is held: every position is a Scroll
  for (int drag = 0; drag < drags; ++drag) {
    for (int step = 0; step < kPositions; ++step) {
      // Drags go up and down alternately, so every position is a change.
      const int position = (drag % 2 == 0) ? step : kPositions - 1 - step;
      if (slider->value() == position) continue;
      const int trayBefore = trayPaints;
      const int mainBefore = mainPaints;
      const auto start = Clock::now();
      slider->setSliderPosition(position);
      const double ms = msSince(start);
      if (trayPaints != trayBefore + 1 || mainPaints != mainBefore + 1 ||
          window.palette().SkinRed[0] != position) {
        std::fprintf(stderr, "position %d: the Scroll did not repaint both windows with the new skin\n", position);
        return 1;
      }
      perPosition[static_cast<std::size_t>(position)].push_back(ms);
      all.push_back(ms);

      const auto baseStart = Clock::now();
      tray.refresh();
      window.refresh();
      baseline.push_back(msSince(baseStart));
    }
  }
  slider->setSliderDown(false);

  for (int position = 0; position < kPositions; ++position) {
    const auto& v = perPosition[static_cast<std::size_t>(position)];
    if (v.empty()) continue;
    std::printf("position %3d: median %.3f ms, max %.3f ms over %zu drags\n", position, percentile(v, 0.5),
                *std::max_element(v.begin(), v.end()), v.size());
  }
  const double p50 = percentile(all, 0.5);
  const double p95 = percentile(all, 0.95);
  const double baseP50 = percentile(baseline, 0.5);
  std::printf("samples=%zu repaint_only_baseline_p50_ms=%.3f ratio_p50=%.2f\n", all.size(), baseP50, p50 / baseP50);
  std::printf("scroll_repaint_p50_ms=%.2f scroll_repaint_p95_ms=%.2f\n", p50, p95);
  return 0;
}
