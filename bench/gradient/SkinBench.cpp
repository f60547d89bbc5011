// One full skin repaint of the main window (360 x 459 pixels) and of a tray
// (296 x 128 pixels): the three bands through MetalCylander on an image
// surface in twips, against Qt filling the same three bands with
// QLinearGradient on a QImage of the same size, and against a plain memory
// fill of that image (the floor for touching every pixel once). Runs every
// benchmark with repetitions and prints, last, one line of median ratios for
// the main window and the medians of our renderer in microseconds.

#include "gradient/SkinPalette.h"
#include "gradient/clsGradient.h"
#include "core/ImageSurface.h"
#include "tests/support/FakeServices.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using orvim::ColorValue;

struct Window {
  const char* name;
  int widthPx;
  int heightPx;
  int widthTwips;
};

constexpr Window kMain{"main", 360, 459, 5400};
constexpr Window kTray{"tray", 296, 128, 4440};

// The default skin: grey stops 150, 5, 50 and 200.
constexpr std::array<ColorValue, 4> kStops{orvim::rgbColor(150, 150, 150), orvim::rgbColor(5, 5, 5),
                                           orvim::rgbColor(50, 50, 50), orvim::rgbColor(200, 200, 200)};

// Band edges as the windows compute them: half, five sixths and the whole width.
// The band edges the windows paint with.
std::array<std::int16_t, 3> midsInTwips(const Window& w) {
  std::array<std::int16_t, 3> mids{};
  orvim::skinBandEdges(w.widthTwips, mids[0], mids[1], mids[2]);
  return mids;
}

void exactRenderer(benchmark::State& state, Window w) {
  orvim::test::ScriptedMessageBox box;
  orvim::clsGradient gradient(box);
  orvim::ImageSurface surface(w.widthPx, w.heightPx, 15.0, orvim::SurfaceKind::Form);
  for (auto _ : state) {
    auto mids = midsInTwips(w);
    gradient.MetalCylander(kStops[0], kStops[1], kStops[2], kStops[3], mids[0], mids[1], mids[2], &surface);
    benchmark::DoNotOptimize(surface.image().bits());
    benchmark::ClobberMemory();
  }
  if (!box.shown.empty()) state.SkipWithError("the renderer reported a drawing failure");
}

QColor qColorOf(ColorValue c) { return QColor(orvim::redOf(c), orvim::greenOf(c), orvim::blueOf(c)); }

void qtGradientFill(benchmark::State& state, Window w) {
  QImage image(w.widthPx, w.heightPx, QImage::Format_RGB32);
  const auto mids = midsInTwips(w);
  const std::array<int, 4> edges{0, mids[0] / 15, mids[1] / 15, mids[2] / 15};
  for (auto _ : state) {
    QPainter painter(&image);
    for (std::size_t b = 0; b < 3; ++b) {
      QLinearGradient band(edges[b], 0, edges[b + 1], 0);
      band.setColorAt(0, qColorOf(kStops[b]));
      band.setColorAt(1, qColorOf(kStops[b + 1]));
      painter.fillRect(QRect(edges[b], 0, edges[b + 1] - edges[b], w.heightPx), band);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
}

void plainFill(benchmark::State& state, Window w) {
  QImage image(w.widthPx, w.heightPx, QImage::Format_RGB32);
  auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
  const std::size_t count = static_cast<std::size_t>(w.widthPx) * static_cast<std::size_t>(w.heightPx);
  for (auto _ : state) {
    std::fill(bits, bits + count, 0xFF969696u);
    benchmark::DoNotOptimize(bits);
    benchmark::ClobberMemory();
  }
}

// Shows the usual table, without colour codes so that the last line stands
// alone for whoever reads it, and keeps the median real time of every benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
  MedianReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
        medianMicros[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  double median(const std::string& name) const {
    const auto it = medianMicros.find(name);
    return it == medianMicros.end() ? std::nan("") : it->second;
  }

private:
  std::map<std::string, double> medianMicros;
};

bool hasFlag(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions by default, so every benchmark has a median.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15";
  std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
  if (!hasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only")) args.push_back(aggregatesOnly.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  for (const Window& w : {kMain, kTray}) {
    const std::string prefix = std::string(w.name) + "/";
    benchmark::RegisterBenchmark((prefix + "exact_MetalCylander").c_str(), exactRenderer, w)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "qt_QLinearGradient").c_str(), qtGradientFill, w)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "plain_fill").c_str(), plainFill, w)->Unit(benchmark::kMicrosecond);
  }

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double mainExact = reporter.median("main/exact_MetalCylander");
  const double mainQt = reporter.median("main/qt_QLinearGradient");
  const double mainFill = reporter.median("main/plain_fill");
  const double trayExact = reporter.median("tray/exact_MetalCylander");
  std::fflush(stdout);
  std::printf("exact_vs_qt=%.2f exact_vs_fill=%.1f main_us=%.0f tray_us=%.0f\n", mainExact / mainQt,
              mainExact / mainFill, mainExact, trayExact);
  return 0;
}
