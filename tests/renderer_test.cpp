// The renderer's bytes, read by a real terminal emulator, show the cells.
#include "vt/renderer.hpp"

#include <gtest/gtest.h>

#include <random>

#include "console/cp437.hpp"
#include "support/screen_difference.hpp"
#include "support/screen_text.hpp"
#include "support/vterm_view.hpp"

namespace callwright::console {

using namespace vt;
namespace {

using testing::difference;
using testing::VtermView;

// Random edits of the kinds the program makes: runs of text in one colour,
// single echoed characters, scrolls, clears.
void randomEdit(Screen& screen, std::mt19937& random) {
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  switch (pick(0, 12)) {
    case 10:
      // A run of blanks, as a panel clear or a status bar writes them.
      screen.moveCursor(pick(1, 80), pick(1, 25));
      screen.setForeground(pick(0, 143));
      screen.setBackground(pick(0, 7));
      screen.write(std::string(static_cast<std::size_t>(pick(1, 120)), ' '));
      break;
    case 11:
      // The Enter of a wait on row 25: the whole screen moves up.
      screen.moveCursor(pick(1, 80), 25);
      screen.newLine();
      break;
    case 0:
      screen.setBackground(pick(0, 7));
      screen.clearScreen();
      break;
    case 1:
      screen.moveCursor(pick(1, 80), 25);
      screen.write(
          std::string(static_cast<std::size_t>(pick(1, 100)), static_cast<char>(pick(32, 126))));
      break;
    case 2:
    case 3:
      screen.put(static_cast<std::uint8_t>(pick(0, 255)));
      break;
    default: {
      screen.moveCursor(pick(1, 80), pick(1, 25));
      screen.setForeground(pick(0, 255));
      screen.setBackground(pick(0, 7));
      int length = pick(1, 90);
      for (int i = 0; i < length; ++i) screen.put(static_cast<std::uint8_t>(pick(0, 255)));
      break;
    }
  }
}

TEST(Renderer, FramesShowExactlyTheCells) {
  using testing::GlyphSet;
  struct Kind {
    GlyphSet glyphs;
    bool erasesWithBackground;
    int width;
  };
  const Kind kinds[] = {{GlyphSet::kUtf8, true, 80},
                        {GlyphSet::kUtf8, true, 100},
                        {GlyphSet::kUtf8, false, 100},
                        {GlyphSet::kAscii, true, 80}};
  for (const Kind& kind : kinds) {
    const GlyphSet glyphs = kind.glyphs;
    const TerminalTraits traits{
        glyphs == GlyphSet::kUtf8 ? utf8CharacterSet() : asciiCharacterSet(),
        kind.erasesWithBackground};
    const int width = kind.width;
    for (unsigned seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (traits.erasesWithBackground ? ", bce" : "") +
                   ", width " + std::to_string(width));
      std::mt19937 random(seed);
      Screen screen;
      Renderer renderer(traits);
      renderer.setTerminalWidth(width);
      // On a terminal larger than the screen, what lies outside must stay as
      // the first frame's clear left it.
      VtermView view(width, 30);
      for (int frame = 0; frame < 40; ++frame) {
        int edits = std::uniform_int_distribution<int>(0, 6)(random);
        for (int i = 0; i < edits; ++i) randomEdit(screen, random);
        view.feed(renderer.frame(screen));
        std::string diff = difference(screen, view, glyphs);
        ASSERT_EQ(diff, "") << "frame " << frame;
        for (int row = 1; row <= 30; ++row)
          for (int column = row > 25 ? 1 : 81; column <= width; ++column)
            ASSERT_EQ(view.cell(column, row), testing::ShownCell{}) << column << "," << row;
      }
    }
  }
}

TEST(Renderer, TheFirstFrameClearsTheTerminalAndAnUnchangedScreenSendsNothing) {
  Screen screen;
  screen.setBackground(3);
  screen.clearScreen();
  Renderer renderer;
  VtermView view(100, 30);  // larger than the screen
  view.feed("stale text everywhere\r\n\x1b[30;100Hx");
  view.feed(renderer.frame(screen));
  EXPECT_EQ(view.cell(100, 30).glyph, U' ');
  EXPECT_EQ(view.cell(81, 1).background, -1);  // outside the 80x25 screen: erased to default
  EXPECT_EQ(view.cell(80, 25).background, 3);
  EXPECT_EQ(renderer.frame(screen), "");
}

TEST(Renderer, AnEchoedCharacterCostsLittle) {
  Screen screen;
  screen.setForeground(14);
  screen.setBackground(1);
  screen.moveCursor(41, 10);
  Renderer renderer;
  renderer.frame(screen);
  screen.put('a');
  EXPECT_EQ(renderer.frame(screen), "\x1b[93;44ma");  // only the pen changes; the cursor is there
  screen.put('b');
  EXPECT_EQ(renderer.frame(screen), "b");  // same pen, cursor already there
}

TEST(Renderer, InvalidateRepaintsEverything) {
  Screen screen;
  screen.write("hello");
  Renderer renderer;
  VtermView view(80, 25);
  view.feed(renderer.frame(screen));
  view.feed("\x1b[2J");  // the terminal lost its content
  renderer.invalidate();
  view.feed(renderer.frame(screen));
  EXPECT_EQ(view.textAt(1, 1, 5), "hello");
}

}  // namespace
}  // namespace callwright::console
