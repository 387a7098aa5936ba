// The PC's screen and keyboard in a web browser: the page draws the 80x25
// cells itself, as a video card draws its memory, and its keyboard gives
// keys as the PC's keyboard BIOS (int 16h) does, a character and a scan
// code each, so no escape sequence is made or decoded in between. The page
// serves four calls: read (which waits, through Asyncify, until keys come
// or the time is up), show, today's date, and the end of a run. The screen
// is always 80x25, so there is no notice and no resize; nothing is given
// back at the end, as the page owns the screen.
#include "console/cp437.hpp"
#include "terminal/device.hpp"

namespace callwright::terminal {

namespace {

extern "C" {
// Up to `size` keys typed, into `keys`, each as int 16h gives it (the
// character in the low byte, the scan code in the high one): their count,
// 0 once `timeout` milliseconds (-1: no limit) pass first, -1 for Ctrl-C
// (the PC's Ctrl-Break), after which the page drops what else was typed.
__attribute__((import_module("callwright"), import_name("read"))) int hostRead(std::uint16_t* keys,
                                                                               int size,
                                                                               int timeout);
// The 4,000 bytes of the cells, row by row, a code page 437 byte and an
// attribute each, as video memory holds them; and the cursor, from 0.
__attribute__((import_module("callwright"), import_name("show"))) void hostShow(
    const console::Cell* cells, int column, int row);
// Year, month, day and day of the week (0 = Sunday), the browser's local date.
__attribute__((import_module("callwright"), import_name("today"))) void hostToday(int* date);
}

static_assert(sizeof(console::Cell) == 2, "a cell is a character and an attribute, as on the PC");

// The version the browser build reports, as DOSBox does, where most users
// run Qmodem.
constexpr console::OsVersion kBrowserVersion{5, 0};

class BrowserScreen final : public Device {
 public:
  // Nothing here is typed as bytes: the page gives the PC's keys.
  vt::CharacterSet characters() const override { return vt::utf8CharacterSet(); }
  WindowSize size() override { return {console::kColumns, console::kRows}; }

  void show(const console::Screen& screen) override {
    hostShow(&screen.at(1, 1), screen.column() - 1, screen.row() - 1);
  }
  void forgetShown(WindowSize) override {}
  // The screen is never too small.
  void showNotice(const std::string&) override {}
  void showLast(const console::Screen& screen, WindowSize) override { show(screen); }
  bool askToGrow(WindowSize) override { return false; }

  std::vector<Event> wait(std::optional<Millis> timeout) override {
    std::uint16_t keys[512];
    const int count = hostRead(keys, 512, timeout ? static_cast<int>(timeout->count()) : -1);
    if (count < 0) breakPressed_ = true;
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
      const auto character = static_cast<std::uint8_t>(keys[i] & 0xFF);
      const bool extended = character == 0 || (character == 0xE0 && keys[i] >> 8 != 0);
      // Function and cursor keys are none of the line editor's, as on DOS.
      if (!extended) events.push_back({Event::Kind::kKey, {}, character});
    }
    return events;
  }
  bool takeResized() override { return false; }
  bool breakPressed() override { return breakPressed_; }
  bool takeBreak() override {
    const bool pressed = breakPressed_;
    breakPressed_ = false;
    return pressed;
  }
  int stopCode() override { return 0; }
  // The page drops what was typed with the break key itself.
  void dropTyped() override {}
  void ending() override {}
  // The page owns the screen: there is nothing to give back.
  void giveBack() override {}

  console::Date currentDate() override {
    int date[4] = {};
    hostToday(date);
    return {date[0], date[1], date[2], date[3]};
  }
  console::OsVersion osVersion() override { return kBrowserVersion; }

 private:
  bool breakPressed_ = false;
};

}  // namespace

std::unique_ptr<Device> openDevice(StartRefusal&) {
  return std::make_unique<BrowserScreen>();
}

}  // namespace callwright::terminal

// The page draws the glyphs and reads what is typed in Unicode: the code
// page's glyph for each byte, 0 to 255, comes from the core's own table.
extern "C" __attribute__((export_name("callwright_glyph"))) unsigned callwright_glyph(int byte) {
  return static_cast<unsigned>(callwright::console::glyphOf(static_cast<std::uint8_t>(byte)));
}

// The byte for a character typed (-1 for one the PC lacks), by the core's
// own rule.
extern "C" __attribute__((export_name("callwright_byte"))) int callwright_byte(unsigned character) {
  const auto byte = callwright::console::byteOf(static_cast<char32_t>(character));
  return byte ? *byte : -1;
}
