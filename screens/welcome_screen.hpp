// The first screen: title frame, shaded backdrop, the welcome box (which then
// frames the interview's questions) and the status bar; waits for Enter.
#pragma once

#include "console/console.hpp"
#include "records/records.hpp"

namespace callwright::screens {

// The welcome box, which the interview reuses as its question panel.
inline constexpr int kWelcomeBoxLeft = 14;
inline constexpr int kWelcomeBoxTop = 8;
inline constexpr int kWelcomeBoxWidth = 53;
inline constexpr int kWelcomeBoxInnerRows = 8;

void showWelcomeScreen(console::Console& console, const StartupFacts& facts);

}  // namespace callwright::screens
