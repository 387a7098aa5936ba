// The last screen: where to copy the script, what to call it and how to
// start it from Qmodem; waits for Enter.
#pragma once

#include "app/records.hpp"
#include "console/console.hpp"

namespace callwright::screens {

void showCompletionScreen(console::Console& console, const Answers& answers,
                          const StartupFacts& facts);

}  // namespace callwright::screens
