// What every screen shares: the status bar on row 24, framed boxes with a
// title tab and a drop shadow. Each operation draws through the console and
// leaves the cursor and colours where its callers rely on finding them.
#pragma once

#include <string>

#include "console/colours.hpp"
#include "console/console.hpp"
#include "records/records.hpp"

namespace callwright::screens {

// Code page 437 glyphs of the furniture.
inline constexpr char kShade = '\xB0';              // ░ backdrop and shadow
inline constexpr char kSolid = '\xDB';              // █ status bar
inline constexpr char kDoubleTopLeft = '\xD5';      // ╒
inline constexpr char kDoubleHorizontal = '\xCD';   // ═
inline constexpr char kDoubleTopRight = '\xB8';     // ╕
inline constexpr char kDoubleBottomLeft = '\xD4';   // ╘
inline constexpr char kDoubleBottomRight = '\xBE';  // ╛
inline constexpr char kVertical = '\xB3';           // │

// The inner row of a box: "│", width - 2 spaces, "│".
std::string boxSideRow(int width);

// Row 24 as one solid LightGray bar; leaves LightGray on LightGray at (1, 25).
void drawStatusBar(console::Console& console);
// The blinking Red cue at columns 28-52 of row 24; leaves the cursor at (53, 24).
void showEnterCue(console::Console& console);
// Weekday and date from column 2, the version from column 65, Black on the
// background the operation before left.
void showDateAndVersion(console::Console& console, const StartupFacts& facts);
// Reads one line and drops it.
void waitForEnter(console::Console& console);

// LightGreen on Blue: top border, innerRows side rows, bottom border.
void drawBox(console::Console& console, int left, int top, int width, int innerRows);
// "Callwright!" in Yellow on Magenta over the top border of row 8.
void drawTitleTab(console::Console& console);
// Where a box's drop shadow falls: a vertical run of shade in `column`
// from firstRow to lastRow, then a horizontal run on `row` from
// startColumn to endColumn.
struct Shadow {
  int column;
  int firstRow;
  int lastRow;
  int row;
  int startColumn;
  int endColumn;
};
// The shadow, DarkGray on Black.
void drawShadow(console::Console& console, const Shadow& shadow);

}  // namespace callwright::screens
