// dispatchCommand throughput on realistic key sequences, against a baseline
// that runs the same loop but only copies the four display texts, as the window
// does after every command. The last lines printed are the ratios. On a busy
// machine run it as
//   calc-bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and the ratios are taken from the medians.

#include "calculator/Calculator.h"
#include "calculator/DisplayTexts.h"
#include "calculator/KeypadCommand.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using orvim::Calculator;
using orvim::DisplayTexts;
using orvim::KeypadCommand;
using K = KeypadCommand;

// "12.5 * 3 - 4 / 2 =": digits, a point, a chain of operators and "=".
const std::vector<KeypadCommand> kChain = {K::Digit1, K::Digit2, K::Point,  K::Digit5,
                                           K::Times,  K::Digit3, K::Minus,  K::Digit4,
                                           K::Divide, K::Digit2, K::Equals};

// "-/+ 7.25 % del + 100 ^ 2 = . del 3 AC": the editing keys and a shown result.
const std::vector<KeypadCommand> kEditing = {
    K::ChangeSign, K::Digit7, K::Point,  K::Digit2, K::Digit5, K::Percent, K::Delete,
    K::Plus,       K::Digit1, K::Digit0, K::Digit0, K::Power,  K::Digit2,  K::Equals,
    K::Point,      K::Delete, K::Digit3, K::AllClear};

// "1 / 3 = * 7 =": results of fifteen digits written and read again.
const std::vector<KeypadCommand> kLongResults = {K::Digit1, K::Divide, K::Digit3, K::Equals,
                                                 K::Times,  K::Digit7, K::Equals};

const std::vector<KeypadCommand>& sequence(int which) {
  switch (which) {
    case 0: return kChain;
    case 1: return kEditing;
    default: return kLongResults;
  }
}

const char* sequenceName(int which) {
  switch (which) {
    case 0: return "12.5*3-4/2=";
    case 1: return "editing keys";
    default: return "1/3=*7=";
  }
}

void BM_dispatchCommand(benchmark::State& state) {
  const std::vector<KeypadCommand>& keys = sequence(static_cast<int>(state.range(0)));
  Calculator calculator;
  calculator.init();
  std::size_t next = 0;
  for (auto _ : state) {
    calculator.dispatchCommand(keys[next]);
    benchmark::DoNotOptimize(calculator.displays().tResult.data());
    if (++next == keys.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(sequenceName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_dispatchCommand)->Arg(0)->Arg(1)->Arg(2);

// Baseline: the same loop, copying the four display texts instead.
void BM_copyDisplaysOnly(benchmark::State& state) {
  const std::vector<KeypadCommand>& keys = sequence(static_cast<int>(state.range(0)));
  Calculator calculator;
  calculator.init();
  for (KeypadCommand key : keys) calculator.dispatchCommand(key);  // texts of realistic length
  DisplayTexts window;
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(keys[next]);
    const DisplayTexts& d = calculator.displays();
    window.tResult = d.tResult;
    window.tval0 = d.tval0;
    window.tval1 = d.tval1;
    window.toper = d.toper;
    benchmark::DoNotOptimize(window.tResult.data());
    benchmark::ClobberMemory();
    if (++next == keys.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(sequenceName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_copyDisplaysOnly)->Arg(0)->Arg(1)->Arg(2);

// Prints the usual table, then dispatchCommand's rate against the baseline
// for each sequence.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) m_rates[run.benchmark_name()] = rate->second.value;
    }
  }

  void printRatios() const {
    for (int which = 0; which < 3; ++which) {
      const std::string arg = "/" + std::to_string(which);
      const auto dispatch = find("BM_dispatchCommand" + arg);
      const auto copy = find("BM_copyDisplaysOnly" + arg);
      if (dispatch == m_rates.end() || copy == m_rates.end()) continue;
      std::printf("%-14s dispatchCommand %.2fM/s, copy-only baseline %.2fM/s, ratio %.3f\n",
                  sequenceName(which), dispatch->second / 1e6, copy->second / 1e6,
                  dispatch->second / copy->second);
    }
  }

 private:
  // With --benchmark_repetitions the median of the repetitions, else the one run.
  std::map<std::string, double>::const_iterator find(const std::string& name) const {
    const auto median = m_rates.find(name + "_median");
    return median != m_rates.end() ? median : m_rates.find(name);
  }

  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printRatios();
  return 0;
}
