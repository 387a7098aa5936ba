// Arbitrary edits of the cell screen, of the kinds the program makes, each
// batch painted by the renderer and read back by libvterm: the terminal must
// show exactly the cells and the cursor, and nothing outside the 80x25
// screen. The first byte picks the terminal (UTF-8 or ASCII look-alikes,
// erasing with the background or not, 80 or 100 columns wide, palette
// numbers or 24-bit colours, bold cleared and the PC's cursor asked for or
// not, a Unix terminal or the Windows console's VT stream, or the Linux
// console, read through a model of how it shows bold and erases); the
// rest is read as edits, a byte 0xFF ending each frame.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/cp437.hpp"
#include "support/linux_console_colours.hpp"
#include "support/screen_difference.hpp"
#include "support/vterm_view.hpp"
#include "vt/character_set.hpp"
#include "vt/renderer.hpp"

namespace {

using namespace callwright;

void check(bool condition) {
  if (!condition) std::abort();
}

// Reads the input as numbers in a range; zeros once it runs out.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  int next(int low, int high) {
    int byte = at_ < size_ ? data_[at_++] : 0;
    return low + byte % (high - low + 1);
  }
  bool frameEnds() {
    if (at_ < size_ && data_[at_] == 0xFF) {
      ++at_;
      return true;
    }
    return !more();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void edit(console::Screen& screen, Reader& in) {
  switch (in.next(0, 7)) {
    case 0:
      screen.setBackground(in.next(0, 7));
      screen.clearScreen();
      break;
    case 1:
      // The Enter of a wait on row 25: the whole screen moves up.
      screen.moveCursor(in.next(1, 80), 25);
      screen.newLine();
      break;
    case 2:
      screen.put(static_cast<std::uint8_t>(in.next(0, 255)));
      break;
    case 3:
      screen.moveCursor(in.next(1, 80), in.next(1, 25));
      screen.setForeground(in.next(0, 143));
      screen.setBackground(in.next(0, 7));
      screen.write(std::string(static_cast<std::size_t>(in.next(1, 120)), ' '));
      break;
    default: {
      screen.moveCursor(in.next(1, 80), in.next(1, 25));
      screen.setForeground(in.next(0, 255));
      screen.setBackground(in.next(0, 7));
      int length = in.next(1, 90);
      for (int i = 0; i < length; ++i) screen.put(static_cast<std::uint8_t>(in.next(0, 255)));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned kind = data[0];
  const bool ascii = (kind & 1) != 0;
  const bool erases = (kind & 2) != 0;
  const int width = (kind & 4) != 0 ? 100 : 80;
  const auto glyphs = ascii ? testing::GlyphSet::kAscii : testing::GlyphSet::kUtf8;
  vt::TerminalTraits traits{ascii ? vt::asciiCharacterSet() : vt::utf8CharacterSet(), erases};
  traits.trueColour = (kind & 8) != 0;
  traits.brightIsBold = traits.pcCursor = (kind & 16) != 0;
  traits.unixTerminal = (kind & 32) == 0;
  const bool linuxConsole = (kind & 64) != 0;
  if (linuxConsole) {
    // As the program paints it: palette numbers, no cursor shape asked.
    traits.brightIsBold = traits.erasesWithoutBold = traits.unixTerminal = true;
    traits.trueColour = traits.pcCursor = false;
  }
  testing::LinuxConsoleColours consoleColours;
  vt::Renderer renderer(traits);
  renderer.setTerminalWidth(width);
  console::Screen screen;
  testing::VtermView view(width, 30);
  Reader in(data + 1, size - 1);
  for (int frame = 0; frame < 64; ++frame) {
    while (!in.frameEnds()) edit(screen, in);
    const std::string bytes = renderer.frame(screen);
    view.feed(linuxConsole ? consoleColours(bytes) : bytes);
    // A Unix terminal's blanks away from the cursor may show any foreground;
    // the Windows console's show their own.
    const testing::ShownScreen shown{
        [&view](int column, int row) { return view.cell(column, row); }, view.cursor()};
    check(testing::difference(screen, shown, glyphs, true, !traits.unixTerminal).empty());
    if (traits.pcCursor) check(view.cursorShape() == testing::VtermView::CursorShape::kUnderline);
    for (int row = 1; row <= 30; ++row)
      for (int column = row > 25 ? 1 : 81; column <= width; ++column)
        check(view.cell(column, row) == testing::ShownCell{});
    if (!in.more()) break;
  }
  return 0;
}
