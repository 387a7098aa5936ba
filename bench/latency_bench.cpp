// Through a pseudo-terminal: how long a typed key takes to come back as its
// echo (beside a raw-mode echo program as the floor), the time from start to
// the first complete welcome frame (beside ncurses painting the same frame),
// and the peak memory of a whole run (beside a minimal C++ program).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pty_probe.hpp"
#include "bench/session.hpp"

namespace {

using namespace callwright::bench;
using std::chrono::duration;
using std::chrono::milliseconds;

std::string gDirectory;
std::string gBinDirectory;

double micros(Clock::duration d) {
  return duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// One key, a letter or Backspace in turn so that every key is echoed; the
// time until the first byte of its echo is back.
double echoTime(PtyProbe& probe, int i) {
  probe.readUntilQuiet(milliseconds(1));
  auto sent = Clock::now();
  probe.send(i % 2 == 0 ? "a" : "\x7f");
  return micros(probe.readSome() - sent);
}

double startUp(const std::vector<std::string>& argv, const std::string& ready) {
  PtyProbe probe(argv, gDirectory);
  probe.readUntil(ready, milliseconds(5000));
  Clock::time_point last = probe.readUntilQuiet(milliseconds(300));
  return micros(last - probe.started());
}

}  // namespace

int main(int argc, char** argv) {
  gBinDirectory = std::filesystem::absolute(std::filesystem::path(argv[0])).parent_path();
  const std::string callwright =
      std::filesystem::path(gBinDirectory).parent_path() / "app" / "callwright";
  char pattern[] = "/tmp/callwright-latency-XXXXXX";
  gDirectory = ::mkdtemp(pattern);
  const int keys = argc > 1 ? std::atoi(argv[1]) : 2000;

  // Echo latency, the two programs' keys taken in turn so that both see the
  // machine in the same state.
  std::vector<double> ours, floor;
  {
    PtyProbe program({callwright}, gDirectory);
    program.readUntil("continue", milliseconds(5000));
    program.readUntilQuiet(milliseconds(100));
    program.send("\r");
    program.readUntil("Logon Name?", milliseconds(5000));
    PtyProbe echo({gBinDirectory + "/raw_echo"}, gDirectory);
    echo.readUntilQuiet(milliseconds(100));
    for (int i = 0; i < keys; ++i) {
      ours.push_back(echoTime(program, i));
      floor.push_back(echoTime(echo, i));
    }
    echo.send("q");
  }
  std::printf("| echo, %d keys | callwright | raw echo floor | ratio |\n|---|---|---|---|\n", keys);
  double ours99 = percentile(ours, 0.99), floor99 = percentile(floor, 0.99);
  std::printf("| p50 | %.0f us | %.0f us | %.2f |\n", percentile(ours, 0.5), percentile(floor, 0.5),
              percentile(ours, 0.5) / percentile(floor, 0.5));
  std::printf("| p99 | %.0f us | %.0f us | %.2f |\n\n", ours99, floor99, ours99 / floor99);

  // Start-up to the first complete welcome frame, best of five each.
  std::vector<double> ourStarts, ncursesStarts;
  for (int i = 0; i < 5; ++i) {
    ourStarts.push_back(startUp({callwright}, "continue"));
    ncursesStarts.push_back(startUp({gBinDirectory + "/ncurses_welcome"}, "continue"));
  }
  double ourStart = *std::min_element(ourStarts.begin(), ourStarts.end());
  double theirStart = *std::min_element(ncursesStarts.begin(), ncursesStarts.end());
  std::printf(
      "| start-up to the welcome frame | callwright | ncurses | ratio |\n|---|---|---|---|\n");
  std::printf("| best of 5 | %.0f us | %.0f us | %.2f |\n\n", ourStart, theirStart,
              ourStart / theirStart);

  // Peak memory of a whole run.
  long ourPeak = 0;
  {
    PtyProbe probe({callwright}, gDirectory);
    for (char key : keysOf(sessions()[0])) {
      probe.readUntilQuiet(milliseconds(5));
      probe.send(std::string(1, key));
    }
    ourPeak = probe.finish().ru_maxrss;
  }
  long minimalPeak = 0;
  {
    PtyProbe probe({gBinDirectory + "/minimal"}, gDirectory);
    probe.readUntilQuiet(milliseconds(50));
    probe.send("\r");
    minimalPeak = probe.finish().ru_maxrss;
  }
  std::printf(
      "| peak memory | callwright | minimal C++ program | difference |\n|---|---|---|---|\n");
  std::printf("| whole run | %ld KiB | %ld KiB | %ld KiB |\n", ourPeak, minimalPeak,
              ourPeak - minimalPeak);

  // Floods at the first question: the CPU time of a whole run that takes
  // one, and its peak memory.
  // The bytes are made only once the program has started: a child's peak
  // memory counts what its parent held at the fork.
  struct Flood {
    const char* name;
    std::string (*bytes)();
  };
  const Flood floods[] = {
      {"1 MB paste of letters", [] { return std::string(1u << 20, 'p'); }},
      {"1 MB of letters and Backspaces",
       [] {
         std::string mixed;
         while (mixed.size() < (1u << 20)) mixed += "abc\x7f\x7f";
         return mixed;
       }},
      {"16 MB control string never finished", [] { return "\x1b]" + std::string(16u << 20, 'x'); }},
  };
  std::printf("\n| flood at the first question | CPU time | peak memory |\n|---|---|---|\n");
  double worstSecondsPerMegabyte = 0;
  for (const Flood& flood : floods) {
    PtyProbe probe({callwright}, gDirectory);
    probe.readUntil("continue", milliseconds(5000));
    probe.send("\r");
    probe.readUntil("Logon Name?", milliseconds(5000));
    std::string bytes = flood.bytes();
    probe.paste(bytes);
    probe.readUntilQuiet(milliseconds(200));
    probe.send("\x03");
    rusage usage = probe.finish();
    double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    double megabytes = static_cast<double>(bytes.size()) / (1 << 20);
    worstSecondsPerMegabyte = std::max(worstSecondsPerMegabyte, seconds / megabytes);
    std::printf("| %s | %.3f s | %ld KiB |\n", flood.name, seconds, usage.ru_maxrss);
  }

  std::filesystem::remove_all(gDirectory);
  bool met = ours99 <= 1.5 * floor99 && ourStart <= theirStart && ourPeak - minimalPeak <= 1024 &&
             worstSecondsPerMegabyte < 1.0;
  std::printf("\ntargets %s\n", met ? "met" : "NOT met");
  return met ? 0 : 1;
}
