// Through a pseudo-terminal: how long a typed key takes to come back as its
// echo (beside a raw-mode echo program as the floor), the time from start to
// the first complete welcome frame (beside ncurses painting the same frame),
// and the peak memory of a whole run (beside a minimal C++ program).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The most of a process's own memory seen, from /proc/PID/smaps_rollup:
// its private pages (clean and dirty), and its proportional share of all
// it maps. The resident size alone says little of a program that locks its
// pages: locking faults in the whole of every library it maps, pages that
// every process using the library shares.
struct OwnMemory {
  long writtenKiB = -1;  // Private_Dirty: what the run wrote, none of it shared
  long privateKiB = -1;
  long proportionalKiB = -1;
  std::string why = "no reading taken";

  bool measured() const { return writtenKiB >= 0 && privateKiB >= 0 && proportionalKiB >= 0; }
  void take(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long clean = -1, dirty = -1, proportional = -1;
    std::string line;
    while (std::getline(rollup, line)) {
      long kib = std::atol(line.c_str() + line.find_first_of("0123456789"));
      if (line.starts_with("Private_Clean:")) clean = kib;
      if (line.starts_with("Private_Dirty:")) dirty = kib;
      if (line.starts_with("Pss:")) proportional = kib;
    }
    if (clean < 0 || dirty < 0 || proportional < 0) {
      // The program makes itself not dumpable: only root may read its map.
      why = ::geteuid() == 0 ? "/proc/PID/smaps_rollup has no such lines here"
                             : "the program is not dumpable, so only root may read its map";
      return;
    }
    writtenKiB = std::max(writtenKiB, dirty);
    privateKiB = std::max(privateKiB, clean + dirty);
    proportionalKiB = std::max(proportionalKiB, proportional);
  }
};

}  // namespace

int main(int argc, char** argv) {
  gBinDirectory = std::filesystem::absolute(std::filesystem::path(argv[0])).parent_path();
  const std::string callwright =
      std::filesystem::path(gBinDirectory).parent_path() / "app" / "callwright";
  char pattern[] = "/tmp/callwright-latency-XXXXXX";
  gDirectory = ::mkdtemp(pattern);
  const int keys = argc > 1 ? std::atoi(argv[1]) : 2000;

  // Echo latency, the two programs' keys taken in turn so that both see the
  // machine in the same state; three rounds, and the round of the median
  // p99 ratio is the figure: one other process busy for a moment makes the
  // p99 of a round.
  struct Round {
    std::vector<double> ours, floor;
    double ratio99() const { return percentile(ours, 0.99) / percentile(floor, 0.99); }
  };
  std::vector<Round> rounds(3);
  for (Round& round : rounds) {
    PtyProbe program({callwright}, gDirectory);
    program.readUntil("continue", milliseconds(5000));
    program.readUntilQuiet(milliseconds(100));
    program.send("\r");
    program.readUntil("Logon Name?", milliseconds(5000));
    PtyProbe echo({gBinDirectory + "/raw_echo"}, gDirectory);
    echo.readUntilQuiet(milliseconds(100));
    for (int i = 0; i < keys; ++i) {
      round.ours.push_back(echoTime(program, i));
      round.floor.push_back(echoTime(echo, i));
    }
    echo.send("q");
  }
  std::vector<double> ratios;
  for (const Round& round : rounds) ratios.push_back(round.ratio99());
  std::sort(rounds.begin(), rounds.end(),
            [](const Round& a, const Round& b) { return a.ratio99() < b.ratio99(); });
  const std::vector<double>& ours = rounds[1].ours;
  const std::vector<double>& floor = rounds[1].floor;
  std::printf(
      "| echo, %d keys, the median of 3 rounds | callwright | raw echo floor | ratio |\n"
      "|---|---|---|---|\n",
      keys);
  double ours99 = percentile(ours, 0.99), floor99 = percentile(floor, 0.99);
  std::printf("| p50 | %.0f us | %.0f us | %.2f |\n", percentile(ours, 0.5), percentile(floor, 0.5),
              percentile(ours, 0.5) / percentile(floor, 0.5));
  std::printf("| p99 | %.0f us | %.0f us | %.2f |\n\n", ours99, floor99, ours99 / floor99);
  std::printf("The p99 ratio of each round, in turn: %.2f, %.2f, %.2f.\n\n", ratios[0], ratios[1],
              ratios[2]);

  // Start-up to the first complete welcome frame, best of fifteen each, taken in turn: on a busy
  // machine the best of five was often one that another process had held up.
  std::vector<double> ourStarts, ncursesStarts;
  for (int i = 0; i < 15; ++i) {
    ourStarts.push_back(startUp({callwright}, "continue"));
    ncursesStarts.push_back(startUp({gBinDirectory + "/ncurses_welcome"}, "continue"));
  }
  double ourStart = *std::min_element(ourStarts.begin(), ourStarts.end());
  double theirStart = *std::min_element(ncursesStarts.begin(), ncursesStarts.end());
  std::printf(
      "| start-up to the welcome frame | callwright | ncurses | ratio |\n|---|---|---|---|\n");
  std::printf("| best of 15 | %.0f us | %.0f us | %.2f |\n\n", ourStart, theirStart,
              ourStart / theirStart);

  // Memory of a whole run: the peak resident size, and the run's own
  // pages (its private ones, and its share of those it shares), read from
  // the kernel's map of it after every key.
  long ourPeak = 0;
  OwnMemory ourMemory;
  {
    PtyProbe probe({callwright}, gDirectory);
    for (char key : keysOf(sessions()[0])) {
      probe.readUntilQuiet(milliseconds(5));
      ourMemory.take(probe.pid());
      probe.send(std::string(1, key));
    }
    ourPeak = probe.finish().ru_maxrss;
  }
  long minimalPeak = 0;
  OwnMemory minimalMemory;
  {
    PtyProbe probe({gBinDirectory + "/minimal"}, gDirectory);
    probe.readUntilQuiet(milliseconds(50));
    minimalMemory.take(probe.pid());
    probe.send("\r");
    minimalPeak = probe.finish().ru_maxrss;
  }
  std::printf(
      "| memory of a whole run, at most | callwright | minimal C++ program | difference |\n"
      "|---|---|---|---|\n");
  if (ourMemory.measured() && minimalMemory.measured()) {
    auto row = [](const char* name, long measured, long theirs) {
      std::printf("| %s | %ld KiB | %ld KiB | %ld KiB |\n", name, measured, theirs,
                  measured - theirs);
    };
    row("its own: pages written (Private_Dirty)", ourMemory.writtenKiB, minimalMemory.writtenKiB);
    row("private pages, clean ones too", ourMemory.privateKiB, minimalMemory.privateKiB);
    row("proportional share (Pss)", ourMemory.proportionalKiB, minimalMemory.proportionalKiB);
  } else {
    std::printf("| its own | not measured: %s | | |\n", ourMemory.why.c_str());
  }
  std::printf("| resident (ours locked as touched) | %ld KiB | %ld KiB | %ld KiB |\n", ourPeak,
              minimalPeak, ourPeak - minimalPeak);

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
  // Each target with what this run measured.
  bool met = true;
  auto target = [&met](const char* what, bool kept, const std::string& measured) {
    std::printf("- %s: %s (%s)\n", what, kept ? "met" : "MISSED", measured.c_str());
    met = met && kept;
  };
  char text[160];
  std::printf("\nTargets:\n\n");
  std::snprintf(text, sizeof text, "%.2f times", ours99 / floor99);
  target("echo p99 at most 1.5 times the floor's", ours99 <= 1.5 * floor99, text);
  std::snprintf(text, sizeof text, "%.2f times", ourStart / theirStart);
  target("start-up no slower than ncurses", ourStart <= theirStart, text);
  const bool memoryMeasured = ourMemory.measured() && minimalMemory.measured();
  std::snprintf(text, sizeof text, "%ld KiB more", ourMemory.writtenKiB - minimalMemory.writtenKiB);
  target("its own memory, the pages it wrote, within 1 MiB of the minimal program's",
         memoryMeasured && ourMemory.writtenKiB - minimalMemory.writtenKiB <= 1024,
         memoryMeasured ? text : "not measured: " + ourMemory.why);
  std::snprintf(text, sizeof text, "%.3f s a megabyte at most", worstSecondsPerMegabyte);
  target("under a second of CPU for each megabyte of a flood", worstSecondsPerMegabyte < 1.0, text);
  std::printf("\ntargets %s\n", met ? "met" : "NOT met");
  return met ? 0 : 1;
}
