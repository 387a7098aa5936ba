// CALLWRIT.EXE: interviews the user about one BBS account and writes
// WILDCAT.SCR, a Qmodem mail-run script, into the current directory. The
// DOS build has no exceptions: an early end of the run comes here at once,
// through endRunAtOnce, and the program ends from there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "console/console.hpp"
#include "dos/calls.hpp"
#include "dos/runtime.hpp"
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

// DOS's text ends lines with CR LF. Written in pieces, with nothing taken
// from the heap: the run may be ending because it has none left.
void writeLines(int handle, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != '\n') continue;
    dos::writeHandle(handle, {text.data() + from, at - from});
    if (at < text.size()) dos::writeHandle(handle, "\r\n");
    from = at + 1;
  }
}

// A sentence broken between words to lines that fit the screen's 80
// columns (79, so that DOS never wraps a line itself), and a line end.
void writeWrapped(int handle, std::string_view text) {
  constexpr std::size_t kWidth = 79;
  std::size_t column = 0;
  std::size_t from = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != ' ') continue;
    const std::size_t length = at - from;
    if (column > 0) {
      const bool wrap = column + 1 + length > kWidth;
      dos::writeHandle(handle, wrap ? "\r\n" : " ");
      column = wrap ? 0 : column + 1;
    }
    dos::writeHandle(handle, {text.data() + from, length});
    column += length;
    from = at + 1;
  }
  dos::writeHandle(handle, "\r\n");
}

// Gives the screen back as the run leaves it, then writes out the end as
// every system does: the message on standard output and the sentence on
// standard error. An end that comes while ending (the screen could not be
// given back) is told as it is, without another try.
[[noreturn]] void endWith(const errors::RunEnded& end) {
  static bool ending = false;
  if (gConsole != nullptr && !ending) {
    ending = true;
    gTerminal.finish(gConsole->screen());
  }
  if (!end.message().empty()) dos::writeHandle(1, end.message());
  if (!end.sentence().empty()) writeWrapped(2, end.sentence());
  dos::exit(end.exitCode());
}

}  // namespace

namespace callwright::errors {

void endRunAtOnce(const RunEnded& end) {
  endWith(end);
}

}  // namespace callwright::errors

namespace callwright::dos {

void outOfMemory() {
  errors::endRun(errors::ended(errors::End::kOutOfMemory));
}

void libraryCheckFailed() {
  errors::endRun(errors::ended(errors::End::kLibraryCheck));
}

// Out of memory as it is told everywhere, with the memory a run needs and
// the memory there was. Nothing here takes the zeroed data or the heap: a
// fixed end and the sentence are made on the stack.
void tooLittleMemory(std::uint32_t had, std::uint32_t needed) {
  const errors::RunEnded end = errors::ended(errors::End::kOutOfMemory);
  char sentence[160];
  dos::writeHandle(1, end.message());
  writeWrapped(2, errors::tooLittleMemorySentence(sentence, had, needed));
  dos::exitAtStart(end.exitCode());
}

}  // namespace callwright::dos

int callwright_dos_main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  CommandLine asked = readCommandLine(arguments, kDosWords);
  if (!asked.run) {
    writeLines(1, asked.output);
    if (!asked.sentence.empty()) writeWrapped(2, asked.sentence);
    return asked.exitCode;
  }
  process::setUp();
  if (auto refusal = gTerminal.open())
    endWith(errors::notStarted(refusal->exitCode, refusal->sentence));
  static console::Console console(gTerminal);
  gConsole = &console;
  runProgram(console);
  endWith(errors::ended(errors::End::kComplete));
}
