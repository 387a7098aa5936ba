/*
 * Writes a cell screen as plain text, so that a changed glyph or colour shows up as a changed
 * character in a golden file. Each row is numbered and carries its glyphs in UTF-8, then one
 * letter per cell from the colour table; the cursor's position closes the text. The same table
 * yields the legend, so letters and meanings cannot drift apart. golden() gives the stored text to
 * compare with, or stores the new one.
 */
#include "support/screen_text.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/cp437.hpp"

namespace callwright::testing {

namespace {

struct Colour {
  char letter;
  std::uint8_t attribute;
  const char* meaning;
};

// An attribute holds the foreground in its low four bits, the background in the next three and the
// blink in the top one: 0xF4 is blink, background 7, foreground 4. Letters must stay unique, or
// two colours would look alike in a golden file.
constexpr Colour kColours[] = {
    {'F', 0x31, "Blue on Cyan (top frame)"},
    {'T', 0x30, "Black on Cyan (title)"},
    {'b', 0x07, "LightGray on Black (backdrop; start-up colours)"},
    {'s', 0x08, "DarkGray on Black (shadow)"},
    {'G', 0x1A, "LightGreen on Blue (box)"},
    {'M', 0x5E, "Yellow on Magenta (title tab)"},
    {'W', 0x1F, "White on Blue (texts)"},
    {'C', 0x1B, "LightCyan on Blue (last line)"},
    {'Y', 0x1E, "Yellow on Blue (label, help, echo)"},
    {'L', 0x77, "LightGray on LightGray (status bar)"},
    {'R', 0xF4, "blinking Red on LightGray (Enter cue)"},
    {'K', 0x70, "Black on LightGray (date and version)"},
};

char letterOf(std::uint8_t attribute) {
  for (const Colour& c : kColours)
    if (c.attribute == attribute) return c.letter;
  return '?';
}

}  // namespace

std::string colourLegend() {
  std::string legend;
  for (const Colour& c : kColours) legend += std::string(1, c.letter) + " = " + c.meaning + "\n";
  return legend;
}

std::string screenText(const console::Screen& screen) {
  std::string text;
  for (int row = 1; row <= console::kRows; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d ", row);
    text += number;
    for (int column = 1; column <= console::kColumns; ++column)
      console::appendUtf8(text, console::glyphOf(screen.at(column, row).glyph));
    text += " | ";
    for (int column = 1; column <= console::kColumns; ++column)
      text += letterOf(screen.at(column, row).attribute);
    text += "\n";
  }
  char cursor[48];
  std::snprintf(cursor, sizeof cursor, "cursor %d,%d\n", screen.column(), screen.row());
  return text + cursor;
}

std::string textAt(const console::Screen& screen, int column, int row, std::size_t length) {
  std::string text;
  // Stops after the last row even if length is not used up, so the result can be shorter than
  // asked. From column 79 of row 3, a length of 4 takes columns 79 and 80, then columns 1 and 2 of
  // row 4.
  for (std::size_t i = 0; i < length && row <= console::kRows; ++i) {
    text += static_cast<char>(screen.at(column, row).glyph);
    if (++column > console::kColumns) {
      column = 1;
      ++row;
    }
  }
  return text;
}

std::string golden(const std::string& name, const std::string& actual) {
  std::filesystem::path path = std::filesystem::path(CALLWRIGHT_GOLDEN_DIR) / (name + ".txt");
  const char* update = std::getenv("CALLWRIGHT_UPDATE_GOLDENS");
  // Any value but exactly "1" reads. After a write the actual text itself is returned, so a
  // comparison with it passes.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return actual;
  }
  // A file that cannot be opened reads as an empty string, which then differs from any real screen
  // text.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace callwright::testing
