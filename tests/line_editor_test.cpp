// readLine: the PC's line editor, keys in, line and echo out.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.hpp"
#include "errors/run_error.hpp"
#include "scripted/scripted_machine.hpp"

namespace callwright::console {
namespace {

using errors::RunEnded;
using scripted::ScriptedMachine;

std::string echoAt(const Console& console, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c)
    text += static_cast<char>(console.screen().at(c, row).glyph);
  return text;
}

struct LineCase {
  const char* name;
  std::string keys;  // ends with Enter
  bool masked;
  std::string line;
  std::string echo;  // from column 10 of row 5
};

// Each row types keys at (10, 5) and checks the line and what the screen shows.
TEST(LineEditor, EditingKeys) {
  const LineCase cases[] = {
      {"plain", "Hello\r", false, "Hello", "Hello   "},
      {"empty", "\r", false, "", "        "},
      {"backspace", "abc\bd\r", false, "abd", "abd     "},
      {"ctrl-s drops one", "abc\x13\r", false, "ab", "ab      "},
      {"backspace on empty line", "\b\bx\r", false, "x", "x       "},
      {"esc drops all",
       "abc\x1b"
       "de\r",
       false, "de", "de      "},
      {"ctrl-a drops all", "abc\x01z\r", false, "z", "z       "},
      {"ctrl-d recalls a dropped character", "abc\b\b\x04\r", false, "ab", "ab      "},
      {"ctrl-f recalls all dropped", "abcd\x1b\x06\r", false, "abcd", "abcd    "},
      {"ignored keys", std::string("a\t\x1a\x03\x02\0b\r", 8), false, "ab", "ab      "},
      {"code page 437 bytes", "\x82\xDB\xFF\r", false, "\x82\xDB\xFF", "\x82\xDB\xFF     "},
      {"masked", "pw\r", true, "pw", "**      "},
      {"masked backspace", "pwx\b\r", true, "pw", "**      "},
      {"masked recall echoes stars", "pwx\b\x04\r", true, "pwx", "***     "},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMachine machine;
    Console console(machine);
    console.moveCursor(10, 5);
    machine.typeKeys(c.keys);
    EXPECT_EQ(console.readLine(c.masked), c.line);
    EXPECT_EQ(echoAt(console, 10, 5, 8), c.echo);
    EXPECT_EQ(console.screen().column(), 1);  // Enter: column 1 of the next row
    EXPECT_EQ(console.screen().row(), 6);
  }
}

TEST(LineEditor, TakesAtMost126CharactersAndWrapsTheEcho) {
  ScriptedMachine machine;
  Console console(machine);
  console.moveCursor(34, 10);
  machine.typeKeys(std::string(130, 'q') + "\r");
  EXPECT_EQ(console.readLine(), std::string(126, 'q'));
  EXPECT_EQ(echoAt(console, 34, 10, 47), std::string(47, 'q'));  // row 10 up to column 80
  EXPECT_EQ(echoAt(console, 1, 11, 79), std::string(79, 'q'));
  EXPECT_EQ(console.screen().at(80, 11).glyph, ' ');
  EXPECT_EQ(console.screen().row(), 12);
}

// What stands in the buffer past the line's end can be taken back: the rest
// of the previous line, up to its CR.
TEST(LineEditor, RecallsThePreviousLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // typed one after another, each ending in Enter
    std::string last;                // what the last one returns
  };
  const Case cases[] = {
      {"ctrl-f takes back the whole previous line", {"C:\\QWK\r", "\x06\r"}, "C:\\QWK"},
      {"ctrl-d takes back one at a time", {"ABCDEF\r", "\x04\x04\x04\r"}, "ABC"},
      {"typing over keeps the rest", {"ABCDEF\r", "xy\x06\r"}, "xyCDEF"},
      {"a shorter line ends the recall", {"ABCDEF\r", "xy\r", "\x06\r"}, "xy"},
      {"nothing at the start of the run", {"\x06\x04\r"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMachine machine;
    Console console(machine);
    std::string result;
    for (const std::string& keys : c.lines) {
      machine.typeKeys(keys);
      result = console.readLine();
    }
    EXPECT_EQ(result, c.last);
  }
}

TEST(LineEditor, NothingOfAPasswordCanBeTakenBack) {
  ScriptedMachine machine;
  Console console(machine);
  machine.typeKeys("secret\r\x06\x04\r");
  EXPECT_EQ(console.readLine(true), "secret");
  console.moveCursor(1, 10);
  EXPECT_EQ(console.readLine(), "");
  EXPECT_EQ(echoAt(console, 1, 10, 6), "      ");
}

TEST(LineEditor, BackspaceAfterAWrapStopsAtColumn1) {
  ScriptedMachine machine;
  Console console(machine);
  console.moveCursor(80, 7);
  machine.typeKeys("ab\b\b\r");
  EXPECT_EQ(console.readLine(), "");
  // "b" is blanked at column 1; "a" stays on the row above, as on the PC.
  EXPECT_EQ(console.screen().at(1, 8).glyph, ' ');
  EXPECT_EQ(console.screen().at(80, 7).glyph, 'a');
  EXPECT_EQ(console.screen().row(), 9);
}

TEST(LineEditor, EnterOnRow25Scrolls) {
  ScriptedMachine machine;
  Console console(machine);
  console.moveCursor(1, 1);
  console.writeText("top");
  console.moveCursor(53, 25);
  machine.typeKeys("x\r");
  console.readLine();
  EXPECT_EQ(console.screen().at(53, 24).glyph, 'x');
  EXPECT_EQ(console.screen().at(1, 1).glyph, ' ');
  EXPECT_EQ(console.screen().column(), 1);
  EXPECT_EQ(console.screen().row(), 25);
}

TEST(LineEditor, BreakWritesCaretCAndEndsWith255) {
  ScriptedMachine machine;
  Console console(machine);
  console.setForeground(14);
  console.moveCursor(41, 10);
  machine.typeKeys("ab");
  machine.pressBreak();
  machine.typeKeys("cd\r");
  try {
    console.readLine();
    FAIL() << "the run went on";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.exitCode(), 255);
    EXPECT_EQ(end.message(), "");
  }
  EXPECT_EQ(echoAt(console, 41, 10, 4), "ab^C");
  EXPECT_EQ(console.screen().at(43, 10).attribute, 0x0E);
  EXPECT_EQ(console.screen().column(), 1);
  EXPECT_EQ(console.screen().row(), 11);
  EXPECT_EQ(machine.discarded, 3u);  // the keys typed after the break
}

TEST(LineEditor, BreakIsNoticedAtTheNextScreenWrite) {
  ScriptedMachine machine;
  Console console(machine);
  console.moveCursor(5, 5);
  console.writeText("before");
  machine.breakNow();
  EXPECT_THROW(console.writeText("after"), RunEnded);
  EXPECT_EQ(echoAt(console, 5, 5, 10), "before^C  ");
  EXPECT_GT(machine.frames.size(), 0u);  // the ^C is shown before the run ends
}

}  // namespace
}  // namespace callwright::console
