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

namespace {

// The end of the run as every system tells it: the run-time error message
// on standard output, which is never used for anything else (not onto the
// screen), and the sentence in words on standard error, for the user who
// does not know the numbers. Its exit code.
int writeOut(const callwright::errors::RunEnded& end) {
  if (!end.message().empty()) {
    std::fwrite(end.message().data(), 1, end.message().size(), stdout);
    std::fflush(stdout);
  }
  if (!end.sentence().empty())
    std::fprintf(stderr, "%.*s\n", static_cast<int>(end.sentence().size()), end.sentence().data());
  return end.exitCode();
}

}  // namespace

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
  if (auto refusal = terminal.open())
    return writeOut(errors::notStarted(refusal->exitCode, refusal->sentence));

  console::Console console(terminal);
  errors::RunEnded end = errors::ended(errors::End::kComplete);
  try {
    runProgram(console);
  } catch (const errors::RunEnded& early) {
    end = early;
  } catch (const std::bad_alloc&) {
    // Out of memory anywhere in the run: a run-time error like any other,
    // with the terminal given back. A script being written was dropped on
    // the way here, so the old one stands.
    end = errors::ended(errors::End::kOutOfMemory);
  }
  terminal.finish(console.screen());
  return writeOut(end);
}
