// The PC's own screen and keyboard under DOS: the cells go to text video
// memory in one copy, the cursor is put by the video BIOS, and keys come
// from the keyboard BIOS (int 16h) as the PC gives them. The window is
// always 80x25, so there is never a notice or a resize. Ctrl-Break (int
// 1Bh) and DOS's Ctrl-C (int 23h) set the break flag; Ctrl-C typed is the
// break key too, as on the other systems.
#include "dos/calls.hpp"
#include "terminal/device.hpp"

namespace callwright::terminal {

namespace {

constexpr std::uint8_t kColourText = 3;      // 80x25, sixteen colours
constexpr std::uint8_t kMonochromeText = 7;  // MDA and Hercules, or a colour card set so
constexpr std::uint8_t kCtrlC = 3;
static_assert(sizeof(console::Cell) == 2, "a cell is a character and an attribute, as on the PC");

class DosConsole final : public Device {
 public:
  DosConsole() {
    dos::setVideoMode(kColourText);
    // The PC's underline cursor: scan lines 6 and 7 of the CGA's eight,
    // which VGA's BIOS scales to its own.
    dos::setCursorShape(6, 7);
  }

  // Nothing here is typed as bytes: the keyboard gives the PC's keys.
  vt::CharacterSet characters() const override { return vt::utf8CharacterSet(); }
  WindowSize size() override { return {console::kColumns, console::kRows}; }

  void show(const console::Screen& screen) override {
    dos::copyToVideo(&screen.at(1, 1), console::kColumns * console::kRows * 2);
    dos::setCursor(screen.column() - 1, screen.row() - 1);
  }
  void forgetShown(WindowSize) override {}
  void showNotice(const std::string&) override {}
  void showLast(const console::Screen& screen, WindowSize) override { show(screen); }
  bool askToGrow(WindowSize) override { return false; }

  std::vector<Event> wait(std::optional<Millis> timeout) override {
    const std::uint32_t start = dos::clockTicks();
    for (;;) {
      if (dos::breakFlag()) return {};
      if (dos::keyReady()) {
        const std::uint16_t word = dos::readKeyWord();
        const auto character = static_cast<std::uint8_t>(word & 0xFF);
        const bool extended = character == 0 || (character == 0xE0 && word >> 8 != 0);
        if (character == kCtrlC) {
          dos::setBreakFlag();
          return {};
        }
        // Function and cursor keys (and the word the BIOS leaves for
        // Ctrl-Break) are none of the line editor's.
        if (!extended) return {Event{Event::Kind::kKey, {}, character}};
        continue;
      }
      if (timeout && ticksToMillis(ticksSince(start, dos::clockTicks())) >= timeout->count())
        return {};
      dos::idle();
    }
  }
  bool takeResized() override { return false; }
  bool breakPressed() override { return dos::breakFlag(); }
  bool takeBreak() override { return dos::takeBreakFlag(); }
  int stopCode() override { return 0; }
  void dropTyped() override {
    while (dos::keyReady()) dos::readKeyWord();
  }
  void ending() override {}
  // Nothing is given back: the screen stays as the run leaves it, with the
  // cursor where it stands.
  void giveBack() override {}

  console::Date currentDate() override {
    dos::Registers r;
    r.ax = 0x2A00;
    dos::dosCall(r);
    return {r.cx, r.dx >> 8, r.dx & 0xFF, r.ax & 0xFF};
  }
  console::OsVersion osVersion() override {
    dos::Registers r;
    r.ax = 0x3000;
    dos::dosCall(r);
    return {r.ax & 0xFF, r.ax >> 8};
  }

 private:
  // Ticks are counted from midnight, 1,573,040 a day, so a wait across it
  // counts on from 0.
  static std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
    constexpr std::uint32_t kTicksADay = 0x1800B0;
    return now >= start ? now - start : now + kTicksADay - start;
  }
  static long ticksToMillis(std::uint32_t ticks) { return static_cast<long>(ticks) * 55; }
};

}  // namespace

std::unique_ptr<Device> openDevice(StartRefusal& refusal) {
  // A monochrome adapter shows nothing of the colour screen's memory: the
  // run would go on unseen. Said before anything is drawn, in DOS's text.
  // A VGA may be in the monochrome mode too, where DOS's MODE CO80 puts it
  // back to colour.
  if (dos::videoMode() == kMonochromeText) {
    refusal = {
        "callwright: the screen is in monochrome text mode, and Callwright needs a colour "
        "one (CGA, EGA or VGA): on a colour card, MODE CO80 switches it to colour; an MDA "
        "or Hercules card has none.",
        1};
    return nullptr;
  }
  return std::make_unique<DosConsole>();
}

}  // namespace callwright::terminal
