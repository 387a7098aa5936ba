// callwright: interviews the user about one BBS account and writes
// WILDCAT.SCR, a Qmodem mail-run script, into the current directory.
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "errors/run_error.hpp"
#include "process/process.hpp"
#include "terminal/terminal.hpp"

int main(int argc, char** argv) {
  using namespace callwright;
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine asked = readCommandLine(arguments);
  if (!asked.run) {
    std::fputs(asked.output.c_str(), stdout);
    if (!asked.sentence.empty()) std::fprintf(stderr, "%s\n", asked.sentence.c_str());
    return std::fflush(stdout) == 0 ? asked.exitCode : 1;
  }
  process::setUp();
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
  } catch (const errors::RunEnded& end) {
    exitCode = end.exitCode();
    message = end.message();
    sentence = end.sentence();
  } catch (const std::bad_alloc&) {
    // Out of memory anywhere in the run: a run-time error like any other,
    // with the terminal given back. A script being written was dropped on
    // the way here, so the old one stands.
    exitCode = errors::kHeapOverflow;
    message = errors::runtimeErrorMessage(exitCode, {0x0001, 0x00CB});
    sentence = "callwright: the run ran out of memory (runtime error 203, heap overflow).";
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
