// callwright: interviews the user about one BBS account and writes
// WILDCAT.SCR, a Qmodem mail-run script, into the current directory.
#include <csignal>
#include <cstdio>

#include "app/program.hpp"
#include "console/console.hpp"
#include "console/run_error.hpp"
#include "console/terminal.hpp"

int main() {
  using namespace callwright;
  // A file-size limit must show as a disk write error, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);

  auto opened = console::Terminal::open();
  if (auto* refusal = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 1;
  }
  auto& terminal = *std::get<std::unique_ptr<console::Terminal>>(opened);

  console::Console console(terminal);
  int exitCode = 0;
  std::string message;
  try {
    runProgram(console);
  } catch (const console::RunEnded& end) {
    exitCode = end.exitCode();
    message = end.message();
  }
  terminal.finish(console.screen());
  // The run-time error message goes to standard output, not onto the screen.
  if (!message.empty()) {
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
  }
  return exitCode;
}
