#include "screens/welcome_screen.hpp"

#include <string>

#include "screens/furniture.hpp"

namespace callwright::screens {

namespace {

using enum console::Colour;

// The welcome box's shadow: down column 67 beside it, along row 18 under it.
constexpr Shadow kWelcomeShadow{
    .column = 67, .firstRow = 9, .lastRow = 18, .row = 18, .startColumn = 15, .endColumn = 66};

// The single-line frame of rows 1-3: ┌ ─ ┐, │ │, └ ─ ┘.
const std::string kFrameTop = '\xDA' + std::string(78, '\xC4') + '\xBF';
const std::string kFrameMiddle = '\xB3' + std::string(78, ' ') + '\xB3';
const std::string kFrameBottom = '\xC0' + std::string(78, '\xC4') + '\xD9';

struct Text {
  int row;
  int foreground;
  const char* text;
};

// Written from column 16; the leading spaces are part of each text.
constexpr Text kWelcomeTexts[] = {
    {10, kWhite, "             Welcome to Callwright!"},
    {12, kWhite, "     The Automated Mailrun Script Generator"},
    {14, kWhite, "                      for"},
    {16, kLightCyan, "           Qmodem 5.x & Wildcat 3.xx"},
};

void drawTopFrame(console::Console& console) {
  // In the colours on entry, Blue on Cyan; each row's 80th character takes
  // the cursor to the next row.
  console.writeText(kFrameTop);
  console.writeText(kFrameMiddle);
  console.writeText(kFrameBottom);
  console.moveCursor(3, 2);
  console.setForeground(kBlack);
  console.writeText(" Callwright Version 1.2");
}

void drawBackdrop(console::Console& console) {
  console.moveCursor(1, 4);
  console.setForeground(kLightGray);
  console.setBackground(kDarkGray);  // shows as Black
  for (int row = 4; row <= 24; ++row) console.writeText(std::string(80, kShade));
}

}  // namespace

void showWelcomeScreen(console::Console& console, const StartupFacts& facts) {
  drawTopFrame(console);
  drawBackdrop(console);
  drawShadow(console, kWelcomeShadow);
  drawBox(console, kWelcomeBoxLeft, kWelcomeBoxTop, kWelcomeBoxWidth, kWelcomeBoxInnerRows);
  drawTitleTab(console);
  drawStatusBar(console);
  console.setBackground(kBlue);
  for (const Text& text : kWelcomeTexts) {
    console.moveCursor(16, text.row);
    console.setForeground(text.foreground);
    console.writeText(text.text);
  }
  showEnterCue(console);
  showDateAndVersion(console, facts);
  waitForEnter(console);
}

}  // namespace callwright::screens
