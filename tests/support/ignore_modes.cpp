// Preloaded into the program by a test: a terminal that says it took the
// modes it was given, and keeps its own.
#include <termios.h>

extern "C" int tcsetattr(int, int, const termios*) {
  return 0;
}
