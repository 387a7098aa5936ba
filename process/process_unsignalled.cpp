// The process where the system sends it no signals to hold off (Windows,
// whose console events come to the terminal's own handler; a web page):
// nothing to set up, nothing ends a write half-way, and no core is kept.
#include "process/process.hpp"

namespace callwright::process {

void setUp() {}

void HeldSignals::hold() {
  holding_ = true;
}

void HeldSignals::release() {
  holding_ = false;
}

}  // namespace callwright::process
