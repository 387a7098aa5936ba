// callwright in a web browser: the page calls callwright_run() for each run,
// after the module's own start-up (_initialize). Reading a key waits in the
// page through Asyncify, which unwinds and later rewinds this call; the
// buffer it keeps the call's stack in while it waits is given to the page
// by callwright_asyncify_buffer() and callwright_asyncify_size().
#include <new>

#include "app/program.hpp"
#include "console/console.hpp"
#include "errors/run_error.hpp"
#include "process/process.hpp"
#include "terminal/terminal.hpp"

namespace {

// The page's own: the run ends early, with its exit code, and the run-time
// error message and its sentence in words, if any.
extern "C" __attribute__((import_module("callwright"), import_name("ended"))) void hostEnded(
    int exitCode, const char* message, int messageSize, const char* sentence, int sentenceSize);

// Asyncify's data: where the saved stack starts and ends, then the stack.
constexpr int kAsyncifyBytes = 64 * 1024;
alignas(16) char gAsyncifyBuffer[kAsyncifyBytes];

}  // namespace

extern "C" __attribute__((export_name("callwright_asyncify_buffer"))) char*
callwright_asyncify_buffer() {
  return gAsyncifyBuffer;
}

extern "C" __attribute__((export_name("callwright_asyncify_size"))) int callwright_asyncify_size() {
  return kAsyncifyBytes;
}

// The whole run; its exit code (an early end is told through the page's
// `ended` and never returns here).
extern "C" __attribute__((export_name("callwright_run"))) int callwright_run() {
  using namespace callwright;
  // Out of memory anywhere in the run ends it as on every system (without
  // a handler, this build's operator new would hand back a null pointer).
  std::set_new_handler([] { errors::endRun(errors::ended(errors::End::kOutOfMemory)); });
  process::setUp();
  terminal::Terminal terminal;
  if (auto refusal = terminal.open())
    errors::endRunAtOnce(errors::notStarted(refusal->exitCode, refusal->sentence));
  console::Console console(terminal);
  runProgram(console);
  terminal.finish(console.screen());
  return 0;
}

namespace callwright::errors {

// A build without exceptions: the page is told, and the program ends here.
void endRunAtOnce(const RunEnded& end) {
  hostEnded(end.exitCode(), end.message().data(), static_cast<int>(end.message().size()),
            end.sentence().data(), static_cast<int>(end.sentence().size()));
  __builtin_trap();  // the page has taken the run's end; nothing of it may go on
}

}  // namespace callwright::errors
