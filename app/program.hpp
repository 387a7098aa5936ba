// The program's one fixed run, from start-up facts to the completion screen.
#pragma once

#include <string>

#include "console/console.hpp"
#include "records/records.hpp"

namespace callwright {

// Reads the date and the system's version once, before anything is drawn.
StartupFacts readStartupFacts(console::Console& console);

// Runs every phase in order; returns after the last wait for Enter. The
// script is written into `directory`. Early ends arrive as RunEnded.
void runProgram(console::Console& console, const std::string& directory = ".");

}  // namespace callwright
