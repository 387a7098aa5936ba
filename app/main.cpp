// callwright: interviews the user about one BBS account and writes
// WILDCAT.SCR, a Qmodem mail-run script, into the current directory.
#include <cstdio>

#include "app/program.hpp"
#include "console/console.hpp"
#include "console/run_error.hpp"
#include "terminal/terminal.hpp"

int main() {
  using namespace callwright;
  terminal::Terminal terminal;
  if (auto refusal = terminal.open()) {
    if (!refusal->sentence.empty()) std::fprintf(stderr, "%s\n", refusal->sentence.c_str());
    return refusal->exitCode;
  }

  console::Console console(terminal);
  int exitCode = 0;
  std::string message;
  std::string sentence;
  try {
    runProgram(console);
  } catch (const console::RunEnded& end) {
    exitCode = end.exitCode();
    message = end.message();
    sentence = end.sentence();
  }
  terminal.finish(console.screen());
  // The run-time error message goes to standard output, not onto the screen.
  if (!message.empty()) {
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
  }
  // And in words on standard error, for the user who does not know the
  // numbers.
  if (!sentence.empty()) std::fprintf(stderr, "%s\n", sentence.c_str());
  return exitCode;
}
