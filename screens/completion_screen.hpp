// The last screen: where to copy the script, what to call it and how to
// start it from Qmodem; waits for Enter.
#pragma once

#include "console/console.hpp"
#include "records/records.hpp"

namespace callwright::screens {

void showCompletionScreen(console::Console& console, const Answers& answers,
                          const StartupFacts& facts);

}  // namespace callwright::screens
