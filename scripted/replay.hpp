// A whole run of the program's core on the scripted machine, recording the
// screen as it goes. The pictures of the README, the benchmarks and the
// tests are made this way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.hpp"
#include "console/screen.hpp"

namespace callwright::scripted {

struct Replay {
  std::vector<console::Screen> frames;    // at each flush, the last as the run left it
  std::vector<console::Screen> waits;     // as each line read began: each wait and question
  std::vector<console::Screen> lineEnds;  // as each Enter was read
  console::Screen last;                   // as the run left the screen
};

// Runs the program to its end with these keys; the script goes into
// `directory`. Running out of keys ends the run with RunEnded.
Replay replayRun(const std::string& keys, console::Date date, console::OsVersion version,
                 const std::filesystem::path& directory);

// The keys of a run that answers the twelve questions with these lines:
// Enter at the welcome screen, each line with Enter, and Enter twice more.
template <typename Lines>
std::string keysAnswering(const Lines& answers) {
  std::string keys = "\r";
  for (std::string_view answer : answers) (keys += answer) += "\r";
  return keys + "\r\r";
}

}  // namespace callwright::scripted
