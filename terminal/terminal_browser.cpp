// The terminal in a web browser: xterm.js in the page, which takes the
// renderer's frames and hands over what is typed. The page serves four
// calls: read (which waits, through Asyncify, until keys come or the time
// is up), write, today's date, and the end of a run. The terminal is always
// 80x25, so there is no notice and no resize; nothing is given back at the
// end, as the page owns the terminal.
#include <chrono>

#include "console/key_decoder.hpp"
#include "console/renderer.hpp"
#include "console/run_error.hpp"
#include "terminal/terminal.hpp"

namespace callwright::terminal {

namespace {

extern "C" {
// Up to `size` bytes typed, into `bytes`: their count, 0 once `timeout`
// milliseconds (-1: no limit) pass first, -1 for Ctrl-C (the PC's
// Ctrl-Break), after which the page drops what else was typed, and -2
// where the bytes given so far end a key: the page knows an Esc key from
// the start of a sequence, which a terminal's bytes cannot tell at once.
__attribute__((import_module("callwright"), import_name("read"))) int hostRead(char* bytes,
                                                                               int size,
                                                                               int timeout);
__attribute__((import_module("callwright"), import_name("write"))) void hostWrite(const char* bytes,
                                                                                  int size);
// Year, month, day and day of the week (0 = Sunday), the browser's local date.
__attribute__((import_module("callwright"), import_name("today"))) void hostToday(int* date);
// The run ends early: its exit code, and the run-time error message and its
// sentence in words, if any.
__attribute__((import_module("callwright"), import_name("ended"))) void hostEnded(
    int exitCode, const char* message, int messageSize, const char* sentence, int sentenceSize);
}

constexpr int kKeyEnds = -2;

console::KeyDecoder::Millis now() {
  return std::chrono::duration_cast<console::KeyDecoder::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// The version the browser build reports, as DOSBox does, where most users
// run Qmodem.
constexpr console::OsVersion kBrowserVersion{5, 0};

}  // namespace

struct Terminal::State {
  console::KeyDecoder decoder{console::utf8CharacterSet()};
  // xterm.js erases cells in the default foreground: blanks are sent, so
  // that every cell holds its colours as the PC's screen does.
  console::Renderer renderer{{console::utf8CharacterSet(), false}};
  bool breakPressed = false;
};

Terminal::Terminal() = default;
Terminal::~Terminal() = default;

std::optional<Terminal::Refusal> Terminal::open() {
  state_.reset(new State);
  state_->renderer.setTerminalWidth(console::kColumns);
  return std::nullopt;
}

void Terminal::present(const console::Screen& screen) {
  std::string frame = state_->renderer.frame(screen);
  if (!frame.empty()) hostWrite(frame.data(), static_cast<int>(frame.size()));
}

std::optional<std::uint8_t> Terminal::readKey(const console::Screen& screen) {
  for (;;) {
    if (state_->breakPressed) return std::nullopt;
    if (auto key = state_->decoder.next(now())) return key;
    // Keys that came together are taken together: the screen is shown once
    // for the lot, before waiting for more.
    present(screen);
    auto wait = state_->decoder.waitTime(now());
    char bytes[4096];
    int count = hostRead(bytes, sizeof bytes, wait ? static_cast<int>(wait->count()) : -1);
    if (count == kKeyEnds) {
      // As if the wait for the rest of a sequence were over: a lone Esc is
      // the Esc key now, and the key typed next stays a key of its own.
      if (auto key = state_->decoder.next(now() + console::KeyDecoder::kEscapeWait)) return key;
    } else if (count < 0) {
      state_->breakPressed = true;
    } else if (count > 0) {
      state_->decoder.feed(std::string_view(bytes, static_cast<std::size_t>(count)), now());
    }
  }
}

void Terminal::checkSignals() {}

bool Terminal::takeBreak() {
  if (!state_->breakPressed) return false;
  state_->breakPressed = false;
  return true;
}

void Terminal::discardPendingKeys() {
  state_->decoder.reset();
}

console::Date Terminal::currentDate() {
  int date[4] = {};
  hostToday(date);
  return {date[0], date[1], date[2], date[3]};
}

console::OsVersion Terminal::osVersion() {
  return kBrowserVersion;
}

void Terminal::finish(const console::Screen& screen) {
  present(screen);
}

}  // namespace callwright::terminal

namespace callwright::console {

// A build without exceptions: the page is told, and the program ends here.
void endRunAtOnce(const RunEnded& end) {
  terminal::hostEnded(end.exitCode(), end.message().data(), static_cast<int>(end.message().size()),
                      end.sentence().data(), static_cast<int>(end.sentence().size()));
  __builtin_trap();  // the page has taken the run's end; nothing of it may go on
}

}  // namespace callwright::console
