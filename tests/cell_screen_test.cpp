// The console's rules on the cell screen: colours, wrap, scroll, cursor.
#include <gtest/gtest.h>

#include "console/screen.hpp"
#include "vt/shown_rows.hpp"

namespace callwright::console {

using namespace vt;
namespace {

TEST(Screen, ColourRules) {
  struct Case {
    int foreground;
    int background;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {1, 3, 0x31},     // Blue on Cyan
      {15, 1, 0x1F},    // White on Blue
      {132, 7, 0xF4},   // blinking Red on LightGray
      {7, 8, 0x07},     // background 8 shows as Black
      {20, 0, 0x84},    // bits 4-7 set: (20 and 15) + 128 = blinking Red
      {143, 15, 0xFF},  // background 15 shows as LightGray
      {16, 5, 0xD0},    // 16 becomes blinking Black
      {255, 0, 0x8F},   // 255 becomes blinking White
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.setForeground(c.foreground);
    screen.setBackground(c.background);
    EXPECT_EQ(screen.attribute(), c.attribute) << c.foreground << " on " << c.background;
  }
  // The background is kept when the foreground changes, and the other way.
  Screen screen;
  screen.setBackground(5);
  screen.setForeground(132);
  screen.setForeground(14);
  EXPECT_EQ(screen.attribute(), 0x5E);
  screen.setBackground(2);
  EXPECT_EQ(screen.attribute(), 0x2E);
}

TEST(Screen, ColourModeAndClear) {
  Screen screen;
  screen.setForeground(132);
  screen.setBackground(3);
  screen.moveCursor(40, 12);
  screen.put('x');
  screen.clearScreen();
  EXPECT_EQ(screen.at(40, 12), (Cell{' ', 0xB4}));
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row(), 1);
  screen.setColourMode();
  EXPECT_EQ(screen.attribute(), kStartupAttribute);
  EXPECT_EQ(screen.at(80, 25), (Cell{' ', 0x07}));
}

TEST(Screen, MovesOutsideTheScreenAreIgnored) {
  const std::pair<int, int> outside[] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, -5}, {80, 26}};
  for (auto [column, row] : outside) {
    Screen screen;
    screen.moveCursor(10, 10);
    screen.moveCursor(column, row);
    EXPECT_EQ(screen.column(), 10);
    EXPECT_EQ(screen.row(), 10);
  }
  Screen screen;
  screen.moveCursor(80, 25);
  EXPECT_EQ(screen.column(), 80);
  EXPECT_EQ(screen.row(), 25);
}

TEST(Screen, WritingPastColumn80WrapsAndPastRow25Scrolls) {
  Screen screen;
  screen.moveCursor(79, 3);
  screen.write("abc");
  EXPECT_EQ(screen.at(79, 3).glyph, 'a');
  EXPECT_EQ(screen.at(80, 3).glyph, 'b');
  EXPECT_EQ(screen.at(1, 4).glyph, 'c');
  EXPECT_EQ(screen.column(), 2);
  EXPECT_EQ(screen.row(), 4);

  // The 80th character of row 25 scrolls: the cursor stays on row 25.
  Screen bottom;
  bottom.moveCursor(1, 1);
  bottom.put('T');
  bottom.moveCursor(5, 2);
  bottom.put('S');
  bottom.setBackground(7);
  bottom.moveCursor(1, 25);
  bottom.write(std::string(80, '#'));
  EXPECT_EQ(bottom.column(), 1);
  EXPECT_EQ(bottom.row(), 25);
  EXPECT_EQ(bottom.at(5, 1).glyph, 'S');            // row 2 moved up to row 1
  EXPECT_EQ(bottom.at(1, 24).glyph, '#');           // the written row moved up
  EXPECT_EQ(bottom.at(80, 25), (Cell{' ', 0x77}));  // a blank row in the current colours
}

TEST(Screen, NewLineAndCursorLeft) {
  Screen screen;
  screen.moveCursor(30, 24);
  screen.newLine();
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row(), 25);
  screen.put('z');
  screen.newLine();  // on row 25: scrolls
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.at(1, 24).glyph, 'z');
  screen.cursorLeft();
  EXPECT_EQ(screen.column(), 1);  // never past column 1
}

}  // namespace
// What every painter knows a terminal shows: rows painted are known, a
// scroll moves them up and brings in rows of a known fill or unknown ones.
TEST(ShownRows, RowsAreKnownOncePaintedAndMoveWithAScroll) {
  Screen screen;
  screen.moveCursor(1, 2);
  screen.write("second");
  ShownRows shown;
  EXPECT_FALSE(shown.rowShows(screen, 2));  // nothing known at first
  for (int row = 1; row <= kRows; ++row) shown.rememberRow(screen, row);
  EXPECT_TRUE(shown.rowShows(screen, 2));
  screen.moveCursor(1, 25);
  screen.newLine();  // the screen moves up one row
  EXPECT_FALSE(shown.rowShows(screen, 1));
  EXPECT_TRUE(shown.rowShowsAt(screen, 1, 2));
  shown.scrollUp(1, std::nullopt);
  EXPECT_TRUE(shown.rowShows(screen, 1));
  EXPECT_FALSE(shown.known(25));
  shown.scrollUp(1, screen.at(1, 25));
  EXPECT_TRUE(shown.known(25));
  shown.forget();
  EXPECT_FALSE(shown.known(1));
}

}  // namespace callwright::console
