// The fixed sessions that the benchmarks replay: every frame the console
// flushes during a whole run, in order.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/machine.hpp"
#include "console/screen.hpp"

namespace callwright::bench {

struct Session {
  const char* name;
  std::array<std::string, 12> typed;
  // A Tuesday with a two-digit minor version: the everyday path, scroll included.
  console::Date date = {2026, 12, 22, 2};
  console::OsVersion version = {6, 22};
};

// Twelve answers of realistic length, and the same run with long answers.
const std::vector<Session>& sessions();

// The README's worked example: the Maple Hill account, typed as the README
// shows it, on the date and version of its pictures.
const Session& mapleHill();

// The screens as they stood at each flush of the run, the last one as the
// run left the screen.
std::vector<console::Screen> framesOf(const Session& session);

// The keys of the whole run: Enter, each answer typed key by key with
// Enter, then Enter twice.
std::string keysOf(const Session& session);

}  // namespace callwright::bench
