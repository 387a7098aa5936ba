// A whole run of the program's core with a scripted keyboard and fixed facts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "console/screen.hpp"

namespace callwright::testing {

using Typed = std::array<std::string, 12>;

struct CoreRun {
  std::vector<console::Screen> waits;     // welcome, twelve questions, end of interview, completion
  std::vector<console::Screen> lineEnds;  // as each Enter is read
  console::Screen last;                   // as the run leaves it
  std::string script;                     // WILDCAT.SCR
};

// Types Enter, the twelve lines (each with Enter), and Enter twice more.
CoreRun runCore(const Typed& typed, console::OsVersion version = {5, 0},
                console::Date date = {1994, 1, 5, 3});

// The twelve typed lines of the worked example, in lower case.
extern const Typed kWorkedExampleTyped;

}  // namespace callwright::testing
