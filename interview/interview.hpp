// The interview: twelve questions in the welcome box, one answer each.
#pragma once

#include "console/console.hpp"
#include "interview/questions.hpp"
#include "records/records.hpp"

namespace callwright::interview {

// Asks all twelve questions in order, then waits for Enter at the cue.
void runInterview(console::Console& console, Answers& answers, const StartupFacts& facts);
// Draws the question over a cleared panel and stores the typed answer.
void askQuestion(console::Console& console, const Question& question, Answers& answers);
// Rewrites the panel's side rows 9-16, wiping the box's inside.
void clearPanel(console::Console& console);

// Only "a" to "z" become capitals; every other byte stays as it is.
void upperCase(std::string& text);

}  // namespace callwright::interview
