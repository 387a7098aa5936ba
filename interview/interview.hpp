// The interview: twelve questions in the welcome box, one answer each.
#pragma once

#include "console/console.hpp"
#include "interview/questions.hpp"
#include "records/records.hpp"

namespace callwright::interview {

// Asks all twelve questions in order, then waits for Enter at the cue.
void runInterview(console::Console& console, Answers& answers, const StartupFacts& facts);

// Only "a" to "z" become capitals; every other byte stays as it is.
void upperCase(std::string& text);

}  // namespace callwright::interview
