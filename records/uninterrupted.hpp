// A POSIX call made again for as long as a signal interrupts it (EINTR),
// for both seams: the terminal's calls (a run started in the background
// is stopped at its first change to the terminal, and that call comes back
// interrupted once the run is in the foreground) and the file's.
#pragma once

#include <cerrno>

namespace callwright {

template <typename Call>
auto uninterrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace callwright
