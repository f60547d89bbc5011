// Start-up benchmark: time from process start to the window first painted,
// and the resident memory at that moment, for the calculator and for a
// minimal Qt Widgets window, measured alternately in the same run. Needs an X
// server (run-startup-bench.sh starts one).
// Usage: startup-bench ORVIM BASELINE [RUNS]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
  double ms = 0;
  long rssKb = -1;
};

Run runOnce(const char* program) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(2);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    setenv("ORVIM_EXIT_WHEN_SHOWN", "1", 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  Run run;
  run.ms = std::chrono::duration<double, std::milli>(end - start).count();
  const auto at = out.find("rss_kb=");
  if (at != std::string::npos) run.rssKb = std::atol(out.c_str() + at + 7);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.rssKb < 0) {
    std::fprintf(stderr, "%s did not report its first paint (status %d)\n", program, status);
    std::exit(1);
  }
  return run;
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ORVIM BASELINE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
  runOnce(argv[1]);  // warm the file cache for both
  runOnce(argv[2]);
  std::vector<double> orvimMs, baseMs;
  std::vector<long> orvimKb, baseKb;
  for (int i = 0; i < runs; ++i) {
    const Run a = runOnce(argv[1]);
    const Run b = runOnce(argv[2]);
    orvimMs.push_back(a.ms);
    orvimKb.push_back(a.rssKb);
    baseMs.push_back(b.ms);
    baseKb.push_back(b.rssKb);
    std::printf("run %2d: orvim %7.1f ms %7ld kB   baseline %7.1f ms %7ld kB\n", i, a.ms, a.rssKb, b.ms, b.rssKb);
  }
  const double om = median(orvimMs), bm = median(baseMs);
  const long ok = median(orvimKb), bk = median(baseKb);
  std::printf("orvim_ms=%.1f baseline_ms=%.1f time_ratio=%.2f orvim_rss_kb=%ld baseline_rss_kb=%ld rss_ratio=%.2f\n", om,
              bm, om / bm, ok, bk, static_cast<double>(ok) / static_cast<double>(bk));
  return 0;
}
