// The floor for echo latency: a terminal in raw mode, each byte read written
// straight back.
#include <termios.h>
#include <unistd.h>

int main() {
  termios modes{};
  tcgetattr(0, &modes);
  cfmakeraw(&modes);
  tcsetattr(0, TCSANOW, &modes);
  char buffer[256];
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) return 0;
    if (buffer[0] == 'q') return 0;
    if (write(1, buffer, static_cast<size_t>(n)) < 0) return 1;
  }
}
