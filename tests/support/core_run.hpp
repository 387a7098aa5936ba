// A whole run of the program's core with a scripted keyboard and fixed facts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/machine.hpp"
#include "console/screen.hpp"
#include "scripted/maple_hill.hpp"

namespace callwright::testing {

using Typed = std::array<std::string, 12>;

// The Maple Hill account's twelve typed lines.
inline Typed mapleHillTyped() {
  Typed typed;
  for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = scripted::kMapleHillTyped[i];
  return typed;
}

struct CoreRun {
  std::vector<console::Screen> waits;     // welcome, twelve questions, end of interview, completion
  std::vector<console::Screen> lineEnds;  // as each Enter is read
  console::Screen last;                   // as the run leaves it
  std::string script;                     // WILDCAT.SCR
};

// Types Enter, the twelve lines (each with Enter), and Enter twice more.
CoreRun runCore(const Typed& typed, console::OsVersion version = {5, 0},
                console::Date date = {1994, 1, 5, 3});

}  // namespace callwright::testing
