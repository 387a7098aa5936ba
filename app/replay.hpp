// A whole run of the program's core with a keyboard that types given keys
// and fixed start-up facts, recording the screen as it goes. The pictures
// of the README, the benchmarks and the tests are made this way.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "console/screen.hpp"

namespace callwright {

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

// The keys of a run that answers the twelve questions with these lines.
std::string keysAnswering(const std::vector<std::string>& answers);

}  // namespace callwright
