// What the Windows files look up, as plain tables that run on every
// system: console key records to the PC's keys, and Windows error codes to
// the run-time error numbers.
#include <gtest/gtest.h>

#include "file/windows_errors.hpp"
#include "terminal/windows_keys.hpp"

namespace callwright::terminal {
namespace {

// Each test walks a table of inputs and expected results through one pure lookup, so no Windows
// console or failing file call is needed. The first passes key records to keyFromConsole, the
// second passes error codes to file::dosErrorNumberForWindows. A failed row doesn't stop the rows
// after it.
TEST(WindowsTables, ConsoleKeysBecomeThePcsKeys) {
  // AltGr arrives as right Alt plus left Ctrl, so its rows check that a typed '@' is neither
  // dropped as an Alt key nor turned into a control code.
  constexpr std::uint32_t kAltGr = kRightAltPressed | kLeftCtrlPressed;
  struct Case {
    const char* name;
    ConsoleKey key;
    int expected;  // -1: ignored
  };
  // Expected values above 127 are code page 437 bytes: U+00E9 becomes 130 and U+2554 becomes 201.
  // Ctrl-Backspace carries 0x7F yet must give 8, and Esc with character 0 must still give 27, so
  // the character alone can't decide the result.
  const Case cases[] = {
      {"a letter", {true, 'A', u'a', 0}, 'a'},
      {"a capital", {true, 'A', u'A', 0x0010}, 'A'},
      {"a letter let go", {false, 'A', u'a', 0}, -1},
      {"e acute", {true, 0xDE, u'\u00E9', 0}, 130},
      {"the pound sign", {true, '3', u'\u00A3', 0}, 156},
      {"AltGr with Q on a German keyboard", {true, 'Q', u'@', kAltGr}, '@'},
      {"AltGr with E gives the euro, which the PC lacks", {true, 'E', u'\u20AC', kAltGr}, -1},
      {"Alt with a letter", {true, 'X', u'x', kLeftAltPressed}, -1},
      {"Enter", {true, kVirtualReturn, u'\r', 0}, 13},
      {"Enter on the keypad", {true, kVirtualReturn, u'\r', 0x0100}, 13},
      {"Backspace", {true, kVirtualBack, u'\b', 0}, 8},
      {"Ctrl-Backspace", {true, kVirtualBack, u'\x7F', kLeftCtrlPressed}, 8},
      {"Esc", {true, kVirtualEscape, u'\x1B', 0}, 27},
      {"Esc sent with no character", {true, kVirtualEscape, 0, 0}, 27},
      {"Ctrl-A", {true, 'A', u'\x01', kLeftCtrlPressed}, 1},
      {"Ctrl-S", {true, 'S', u'\x13', kRightCtrlPressed}, 19},
      {"Ctrl-D", {true, 'D', u'\x04', kLeftCtrlPressed}, 4},
      {"Ctrl-F", {true, 'F', u'\x06', kLeftCtrlPressed}, 6},
      {"Tab, which the line editor ignores", {true, 0x09, u'\t', 0}, 9},
      {"F1", {true, 0x70, 0, 0}, -1},
      {"cursor left", {true, 0x25, 0, 0x0100}, -1},
      {"Shift alone", {true, 0x10, 0, 0x0010}, -1},
      {"half of a surrogate pair", {true, 0, u'\xD83D', 0}, -1},
      {"a box-drawing character", {true, 0, u'\u2554', 0}, 201},
  };
  for (const Case& c : cases) {
    std::optional<std::uint8_t> key = keyFromConsole(c.key);
    // An empty result becomes -1, which no byte from 0 to 255 can equal.
    EXPECT_EQ(key ? *key : -1, c.expected) << c.name;
  }
}

TEST(WindowsTables, ErrorCodesBecomeRunTimeErrorNumbers) {
  struct Case {
    std::uint32_t code;
    int number;
  };
  // Several codes share one number: 5, 19, 32, 80 and 183 all give 5.
  const Case cases[] = {
      {0, 0},  {2, 2},   {3, 3},    {123, 3},   {4, 4},    {5, 5},      {19, 5},   {32, 5},
      {80, 5}, {183, 5}, {39, 101}, {112, 101}, {29, 101}, {1295, 101}, {87, 162}, {1450, 162},
  };
  for (const Case& c : cases)
    EXPECT_EQ(file::dosErrorNumberForWindows(c.code), c.number) << "code " << c.code;
}

}  // namespace
}  // namespace callwright::terminal
