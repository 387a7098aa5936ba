// The terminal in a web browser: xterm.js in the page, which takes the
// renderer's frames and hands over what is typed. The page serves four
// calls: read (which waits, through Asyncify, until keys come or the time
// is up), write, today's date, and the end of a run. The terminal is always
// 80x25, so there is no notice and no resize; nothing is given back at the
// end, as the page owns the terminal.
#include <chrono>

#include "errors/run_error.hpp"
#include "terminal/device.hpp"
#include "vt/character_set.hpp"
#include "vt/renderer.hpp"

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
}

constexpr int kKeyEnds = -2;

// The version the browser build reports, as DOSBox does, where most users
// run Qmodem.
constexpr console::OsVersion kBrowserVersion{5, 0};

}  // namespace

namespace {

// xterm.js in the page: bytes out through the renderer, bytes in.
class BrowserTerminal final : public Device {
 public:
  vt::CharacterSet characters() const override { return vt::utf8CharacterSet(); }
  WindowSize size() override { return {console::kColumns, console::kRows}; }

  void show(const console::Screen& screen) override {
    std::string frame = renderer_.frame(screen);
    if (!frame.empty()) hostWrite(frame.data(), static_cast<int>(frame.size()));
  }
  void forgetShown(WindowSize size) override {
    renderer_.invalidate();
    renderer_.setTerminalWidth(size.columns);
  }
  // The terminal is never too small.
  void showNotice(const std::string&) override {}
  void showLast(const console::Screen& screen, WindowSize) override { show(screen); }
  bool askToGrow(WindowSize) override { return false; }

  std::vector<Event> wait(std::optional<Millis> timeout) override {
    char bytes[4096];
    int count = hostRead(bytes, sizeof bytes, timeout ? static_cast<int>(timeout->count()) : -1);
    if (count == kKeyEnds) return {Event{Event::Kind::kKeyEnds}};
    if (count < 0) breakPressed_ = true;
    if (count <= 0) return {};
    return {Event{Event::Kind::kBytes, std::string(bytes, static_cast<std::size_t>(count))}};
  }
  bool takeResized() override { return false; }
  bool breakPressed() override { return breakPressed_; }
  bool takeBreak() override {
    bool pressed = breakPressed_;
    breakPressed_ = false;
    return pressed;
  }
  int stopCode() override { return 0; }
  void dropTyped() override {}
  void ending() override {}
  // The page owns the terminal: there is nothing to give back.
  void giveBack() override {}

  console::Date currentDate() override {
    int date[4] = {};
    hostToday(date);
    return {date[0], date[1], date[2], date[3]};
  }
  console::OsVersion osVersion() override { return kBrowserVersion; }

 private:
  // xterm.js erases cells in the default foreground: blanks are sent, so
  // that every cell holds its colours as the PC's screen does.
  vt::Renderer renderer_{{vt::utf8CharacterSet(), false}};
  bool breakPressed_ = false;
};

}  // namespace

std::unique_ptr<Device> openDevice(StartRefusal&) {
  return std::make_unique<BrowserTerminal>();
}

}  // namespace callwright::terminal
