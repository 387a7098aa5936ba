#include "screens/completion_screen.hpp"

#include <string>

#include "screens/furniture.hpp"

namespace callwright::screens {

namespace {

using enum console::Colour;

// The completion box (columns 8-72, rows 8-18) and its shadow: down
// column 73 beside it, along row 19 under it.
constexpr int kBoxLeft = 8;
constexpr int kBoxTop = 8;
constexpr int kBoxWidth = 65;
constexpr int kBoxInnerRows = 9;
constexpr Shadow kCompletionShadow{
    .column = 73, .firstRow = 9, .lastRow = 18, .row = 19, .startColumn = 11, .endColumn = 73};

// A line of the instructions, from column 11 of its row; an answer in it is
// written in full as stored.
struct Line {
  int row;
  TextWithAnswer text;
};

const Line kWhiteLines[] = {
    {10, {"  A file called WILDCAT.SCR has just been created in the"}},
    {11, {"  current directory, Copy this file to ", &Answers::QmodemDirectory, "\\SCRIPTS"}},
    {12, {"  and rename it to ", &Answers::MailPacket, ".SCR"}},
    {14, {"  To run this script, make ", &Answers::QmodemDirectory, " your current directory"}},
    {15, {"  and enter this command: QMODEM /S=", &Answers::MailPacket}},
};
const Line kClosingLine = {17, {"                 ENJOY - and Happy BBS'ing!"}};

void writeLine(console::Console& console, const Line& line, const Answers& answers) {
  console.moveCursor(11, line.row);
  console.writeText(expand(line.text, answers));
}

}  // namespace

void showCompletionScreen(console::Console& console, const Answers& answers,
                          const StartupFacts& facts) {
  drawBox(console, kBoxLeft, kBoxTop, kBoxWidth, kBoxInnerRows);
  drawTitleTab(console);
  drawShadow(console, kCompletionShadow);
  drawStatusBar(console);
  console.setBackground(kBlue);
  console.setForeground(kWhite);
  for (const Line& line : kWhiteLines) writeLine(console, line, answers);
  console.setForeground(kLightCyan);
  writeLine(console, kClosingLine, answers);
  showEnterCue(console);
  showDateAndVersion(console, facts);
  waitForEnter(console);
}

}  // namespace callwright::screens
