// The process on DOS: no signals and no core files, but the break key and
// critical errors come as interrupts. From here to every way out the
// program's own handlers take them (dos/vectors.cpp): the run ends at its
// next key read or screen write, or with the failed call's error, never in
// the middle of writing the script.
#include "dos/calls.hpp"
#include "process/process.hpp"

namespace callwright::process {

void setUp() {
  dos::hookVectors();
}

// A break only sets a flag: nothing needs holding off.
void HeldSignals::hold() {
  holding_ = true;
}

void HeldSignals::release() {
  holding_ = false;
}

}  // namespace callwright::process
