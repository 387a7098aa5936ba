/*
 * Draws the parts that screens share by moving the console's cursor, setting colours and writing
 * runs of code page 437 characters. Cursor and colours are state kept in the console between
 * calls, so order matters: the status bar must come before the cue and the date, which are written
 * over it.
 */
#include "screens/furniture.hpp"

namespace callwright::screens {

namespace {

using enum console::Colour;

std::string run(int count, char glyph) {
  // A negative count becomes zero, since the cast would otherwise turn it into a huge length.
  return std::string(static_cast<std::size_t>(count < 0 ? 0 : count), glyph);
}

}  // namespace

std::string boxSideRow(int width) {
  return kVertical + run(width - 2, ' ') + kVertical;
}

void drawStatusBar(console::Console& console) {
  console.moveCursor(1, 24);
  console.setBackground(kLightGray);
  console.setForeground(kLightGray);
  console.writeText(run(80, kSolid));
}

void showEnterCue(console::Console& console) {
  console.moveCursor(28, 24);
  console.setBackground(kLightGray);
  console.setForeground(kBlink + kRed);
  console.writeText("Press <ENTER> to continue");
}

void showDateAndVersion(console::Console& console, const StartupFacts& facts) {
  console.moveCursor(2, 24);
  // The background stays as drawStatusBar or showEnterCue left it: LightGray.
  console.setForeground(kBlack);
  // The remainder keeps the index within the seven names: a day of 7 would show as Sunday.
  console.writeText(WeekdayNames[facts.DayOfWeek % WeekdayNames.size()]);
  console.writeText(", ");
  console.writeNumber(facts.Month);
  console.writeText("/");
  console.writeNumber(facts.Day);
  console.writeText("/");
  console.writeNumber(facts.Year);
  console.moveCursor(65, 24);
  console.writeText("DOS version ");
  console.writeNumber(facts.OsMajor);
  console.writeText(".");
  console.writeNumber(facts.OsMinor);
}

void waitForEnter(console::Console& console) {
  console.readLine();
}

void drawBox(console::Console& console, int left, int top, int width, int innerRows) {
  console.setBackground(kBlue);
  console.setForeground(kLightGreen);
  console.moveCursor(left, top);
  // run returns a std::string, so adding the corner characters joins text rather than summing char
  // codes.
  console.writeText(kDoubleTopLeft + run(width - 2, kDoubleHorizontal) + kDoubleTopRight);
  for (int row = top + 1; row <= top + innerRows; ++row) {
    console.moveCursor(left, row);
    console.writeText(boxSideRow(width));
  }
  // For top 8 and 9 inner rows the bottom border falls on row 18.
  console.moveCursor(left, top + innerRows + 1);
  console.writeText(kDoubleBottomLeft + run(width - 2, kDoubleHorizontal) + kDoubleBottomRight);
}

void drawTitleTab(console::Console& console) {
  console.moveCursor(34, 8);
  console.setBackground(kMagenta);
  console.setForeground(kYellow);
  console.writeText("Callwright!");
}

void drawShadow(console::Console& console, const Shadow& shadow) {
  console.setBackground(kBlack);
  console.setForeground(kDarkGray);
  for (int r = shadow.firstRow; r <= shadow.lastRow; ++r) {
    console.moveCursor(shadow.column, r);
    console.writeText(kShade);
  }
  console.moveCursor(shadow.startColumn, shadow.row);
  // Both end columns are shaded, hence the + 1: columns 11 to 73 take 63 characters.
  console.writeText(run(shadow.endColumn - shadow.startColumn + 1, kShade));
}

}  // namespace callwright::screens
