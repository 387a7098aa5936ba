// The renderer's bytes, read by a real terminal emulator, show the cells.
#include "vt/renderer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "support/linux_console_colours.hpp"
#include "support/screen_difference.hpp"
#include "support/screen_text.hpp"
#include "support/vterm_view.hpp"

namespace callwright::console {

using namespace vt;
namespace {

using testing::difference;
using testing::LinuxConsoleColours;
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

// On the Linux console every cell shows its colour, bright or not, however
// the colours before it went: a normal foreground after a bright one
// clears bold, and the cursor on a bright blank shows bright, however that
// blank was drawn.
TEST(Renderer, TheLinuxConsoleShowsEveryColourAsTheCellsHoldIt) {
  TerminalTraits traits{utf8CharacterSet(), true};
  traits.brightIsBold = true;
  traits.erasesWithoutBold = true;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Screen screen;
    Renderer renderer(traits);
    renderer.setTerminalWidth(80);
    VtermView view(80, 25);
    LinuxConsoleColours console;
    for (int frame = 0; frame < 40; ++frame) {
      int edits = std::uniform_int_distribution<int>(0, 6)(random);
      for (int i = 0; i < edits; ++i) randomEdit(screen, random);
      view.feed(console(renderer.frame(screen)));
      ASSERT_EQ(difference(screen, view, testing::GlyphSet::kUtf8), "") << "frame " << frame;
    }
  }
  // Without it the console keeps bold: White, then LightGray shows white.
  Screen screen;
  screen.setBackground(1);
  screen.setForeground(15);
  screen.write("bright");
  screen.setForeground(7);
  screen.write("normal");
  Renderer renderer({utf8CharacterSet(), true});
  VtermView view(80, 25);
  LinuxConsoleColours console;
  view.feed(console(renderer.frame(screen)));
  EXPECT_EQ(view.cell(7, 1).foreground, 15);
}

// Where the terminal takes 24-bit colours, the cells' colours go as the
// VGA's own values, never as palette numbers.
TEST(Renderer, TrueColourSendsTheVgasOwnColours) {
  TerminalTraits traits{utf8CharacterSet(), true};
  traits.trueColour = true;
  Screen screen;
  for (int colour = 0; colour < 128; ++colour) {
    screen.moveCursor(1 + colour % 16 * 5, 1 + colour / 16);
    screen.setForeground(colour % 16);
    screen.setBackground(colour / 16);
    screen.write("Ab ");
  }
  screen.setForeground(128 + 14);  // blinking Yellow
  screen.write("blink");
  Renderer renderer(traits);
  const std::string bytes = renderer.frame(screen);
  VtermView view(80, 25);
  view.feed(bytes);
  EXPECT_EQ(difference(screen, view, testing::GlyphSet::kUtf8), "");
  EXPECT_NE(bytes.find("38;2;170;85;0"), std::string::npos);  // brown
  EXPECT_NE(bytes.find("48;2;170;85;0"), std::string::npos);
  EXPECT_NE(bytes.find("38;2;85;255;255"), std::string::npos);  // LightCyan
  // No palette number anywhere: every colour is a 24-bit one.
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    ASSERT_LT(end, bytes.size());
    if (bytes[end] != 'm') continue;
    std::vector<int> codes;
    std::string parameters = bytes.substr(at + 2, end - at - 2);
    for (std::size_t start = 0; start <= parameters.size();) {
      std::size_t semicolon = std::min(parameters.find(';', start), parameters.size());
      codes.push_back(std::atoi(parameters.substr(start, semicolon - start).c_str()));
      start = semicolon + 1;
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if ((codes[i] == 38 || codes[i] == 48) && i + 4 < codes.size() && codes[i + 1] == 2) {
        i += 4;
        continue;
      }
      EXPECT_TRUE(codes[i] == 0 || codes[i] == 5 || codes[i] == 25) << parameters;
    }
  }
}

// The PC's cursor, a blinking underline, from the first frame on and again
// with each whole paint.
TEST(Renderer, AsksForThePcsCursor) {
  TerminalTraits traits{utf8CharacterSet(), true};
  traits.pcCursor = true;
  Screen screen;
  Renderer renderer(traits);
  VtermView view(80, 25);
  std::string first = renderer.frame(screen);
  EXPECT_TRUE(first.starts_with("\x1b[0m\x1b[2J\x1b[3 q")) << first;
  view.feed(first);
  EXPECT_EQ(view.cursorShape(), VtermView::CursorShape::kUnderline);
  EXPECT_TRUE(view.cursorBlinks());
  view.feed("\x1b[2 q");  // someone else's steady block meanwhile
  renderer.invalidate();
  view.feed(renderer.frame(screen));
  EXPECT_EQ(view.cursorShape(), VtermView::CursorShape::kUnderline);
  EXPECT_TRUE(view.cursorBlinks());
  // Not asked for, never sent (the Windows console's and the page's renderers).
  EXPECT_EQ(Renderer({utf8CharacterSet(), true}).frame(screen).find(" q"), std::string::npos);
}

// The keypad in its numeric mode from the first frame on and with each
// whole paint, whatever an earlier program left: in the application mode
// st, mlterm and rxvt-unicode send the keypad's arrows as its digits.
TEST(Renderer, PutsTheKeypadInItsNumericMode) {
  Screen screen;
  Renderer renderer;
  VtermView view(80, 25);
  view.feed("\x1b=");  // an earlier program's application keypad
  ASSERT_EQ(view.keypadEight(), "\x1bOx");
  view.feed(renderer.frame(screen));
  EXPECT_EQ(view.keypadEight(), "8");
  view.feed("\x1b=");
  renderer.invalidate();
  view.feed(renderer.frame(screen));
  EXPECT_EQ(view.keypadEight(), "8");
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

// A blank shows no foreground, so a change of it alone sends nothing; but
// the cell under the cursor keeps its own, in which a PC and the Linux
// console draw the cursor.
TEST(Renderer, ABlanksForegroundIsSentOnlyUnderTheCursor) {
  Screen screen;
  screen.setBackground(1);
  screen.clearScreen();
  screen.moveCursor(1, 1);
  Renderer renderer;
  VtermView view(80, 25);
  view.feed(renderer.frame(screen));
  screen.setForeground(14);
  screen.moveCursor(10, 5);
  screen.write("   ");  // blanks at 10-12 in yellow on blue
  screen.moveCursor(20, 5);
  std::string moved = renderer.frame(screen);
  EXPECT_EQ(moved, "\x1b[5;20H");
  view.feed(moved);
  screen.moveCursor(11, 5);  // onto a blank whose yellow does not show yet
  std::string onto = renderer.frame(screen);
  EXPECT_NE(onto.find("93"), std::string::npos) << onto;
  view.feed(onto);
  EXPECT_EQ(view.cell(11, 5).foreground, 14);
  EXPECT_EQ(difference(screen, view), "");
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

// A failing cell names both glyphs as themselves and by their code points,
// as a reader looks them up.
TEST(Renderer, AFailingCellNamesTheGlyphItWanted) {
  Screen screen;
  screen.clearScreen();
  screen.put(0xDA);  // the box's top left corner
  testing::ShownScreen shown{[](int, int) {
                               return testing::ShownCell{U'?', 7, 0, false};
                             },
                             {2, 1}};
  EXPECT_EQ(difference(screen, shown),
            "cell 1,1 shows '?' U+003F fg 7 bg 0, wanted '\u250C' U+250C fg 7 bg 0");
}

}  // namespace
}  // namespace callwright::console
