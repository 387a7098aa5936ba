// CALLWRIT.EXE: interviews the user about one BBS account and writes
// WILDCAT.SCR, a Qmodem mail-run script, into the current directory. The
// DOS build has no exceptions: an early end of the run comes here at once,
// through endRunAtOnce, and the program ends from there.
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "dos/calls.hpp"
#include "dos/start.hpp"
#include "errors/run_error.hpp"
#include "process/process.hpp"
#include "terminal/terminal.hpp"

namespace {

using namespace callwright;

// The run's terminal and console, for an early end to finish with. Static:
// the screen's 4 KB do not belong on the stack.
terminal::Terminal gTerminal;
console::Console* gConsole = nullptr;

// DOS's text ends lines with CR LF.
void writeLines(int handle, std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  dos::writeHandle(handle, out);
}

// A sentence broken between words to lines that fit the screen's 80
// columns (79, so that DOS never wraps a line itself).
std::string wrapped(std::string_view text) {
  constexpr std::size_t kWidth = 79;
  std::string out;
  std::size_t lineStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ') ++end;
    const std::size_t length = end - at;
    if (out.size() > lineStart && out.size() - lineStart + 1 + length > kWidth) {
      out += '\n';
      lineStart = out.size();
    } else if (out.size() > lineStart) {
      out += ' ';
    }
    out.append(text.data() + at, length);
    at = end + 1;
  }
  return out;
}

// Gives the screen back as the run leaves it, then the message on standard
// output and the sentence on standard error, as on every system.
[[noreturn]] void endWith(int exitCode, std::string_view message, std::string_view sentence) {
  if (gConsole != nullptr) gTerminal.finish(gConsole->screen());
  if (!message.empty()) dos::writeHandle(1, message);
  if (!sentence.empty()) writeLines(2, wrapped(sentence) + "\n");
  dos::exit(exitCode);
}

}  // namespace

namespace callwright::errors {

void endRunAtOnce(const RunEnded& end) {
  endWith(end.exitCode(), end.message(), end.sentence());
}

}  // namespace callwright::errors

int callwright_dos_main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  CommandLine asked = readCommandLine(arguments, kDosWords);
  if (!asked.run) {
    writeLines(1, asked.output);
    if (!asked.sentence.empty()) writeLines(2, wrapped(asked.sentence) + "\n");
    return asked.exitCode;
  }
  process::setUp();
  if (auto refusal = gTerminal.open()) endWith(refusal->exitCode, "", refusal->sentence);
  static console::Console console(gTerminal);
  gConsole = &console;
  runProgram(console);
  endWith(0, "", "");
}
