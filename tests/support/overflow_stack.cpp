// Preloaded into the program by a test: reading the date overflows the
// stack, as unbounded recursion would, while the terminal is in raw mode.
#include <ctime>

namespace {

int deeper(volatile char* above) {
  volatile char frame[256];
  frame[0] = above[0];
  return deeper(frame) + frame[1];  // not a tail call: each frame stays
}

}  // namespace

extern "C" std::tm* localtime_r(const std::time_t*, std::tm*) {
  volatile char start[1] = {0};
  deeper(start);
  return nullptr;
}
