/*
 * Compares the program's own cell screen with what a terminal shows and describes the first
 * mismatch in words. Each wanted cell is translated into the terminal's terms and adjusted for
 * what that terminal can show, then compared whole; the cursor is looked at only after the cells
 * agree. The overload for the emulator merely wraps it as a ShownScreen with fixed settings.
 */
#include "support/screen_difference.hpp"

#include <cstdio>

#include "console/cp437.hpp"

namespace callwright::testing {

namespace {

ShownCell expectedCell(const console::Cell& cell, GlyphSet glyphs) {
  ShownCell shown;
  shown.glyph = glyphs == GlyphSet::kUtf8
                    ? console::glyphOf(cell.glyph)
                    : static_cast<char32_t>(console::asciiLookAlike(cell.glyph));
  // The no-break space looks like a blank, so it is made a plain space here and in the cell read
  // back; a terminal may show either.
  if (shown.glyph == U'\u00A0') shown.glyph = U' ';
  shown.foreground = console::foregroundOf(cell.attribute);
  shown.background = console::backgroundOf(cell.attribute);
  shown.blink = console::blinks(cell.attribute);
  return shown;
}

// A glyph as a reader knows it: the character itself and its code point
// ("'┌' U+250C"); a control or a lone surrogate by its code point alone.
std::string glyphName(char32_t glyph) {
  // Room for "U+", the 8 hex digits a 32-bit value can need, and the closing zero.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(glyph));
  bool printable = glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0) &&
                   !(glyph >= 0xD800 && glyph < 0xE000) && glyph <= 0x10FFFF;
  if (!printable) return code;
  std::string utf8;
  console::appendUtf8(utf8, glyph);
  return "'" + utf8 + "' " + code;
}

std::string describe(const ShownCell& cell) {
  return glyphName(cell.glyph) + " fg " + std::to_string(cell.foreground) + " bg " +
         std::to_string(cell.background) + (cell.blink ? " blink" : "");
}

}  // namespace

std::string difference(const console::Screen& screen, const ShownScreen& shown, GlyphSet glyphs,
                       bool showsBlink, bool blanksShowForeground) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      ShownCell want = expectedCell(screen.at(column, row), glyphs);
      // Blink is dropped only from the wanted side, so a cell that blinks on a terminal said to
      // show none still counts as a difference.
      want.blink = want.blink && showsBlink;
      ShownCell got = shown.cell(column, row);
      if (got.glyph == U'\u00A0') got.glyph = U' ';
      // A blank's foreground shows nowhere but under the cursor.
      const bool underCursor = column == screen.column() && row == screen.row();
      // Copying the wanted foreground takes it out of the comparison, while background and blink
      // are still held.
      if (!blanksShowForeground && !underCursor && want.glyph == U' ' && got.glyph == U' ')
        got.foreground = want.foreground;
      if (!(want == got)) {
        return "cell " + std::to_string(column) + "," + std::to_string(row) + " shows " +
               describe(got) + ", wanted " + describe(want);
      }
    }
  }
  auto [column, row] = shown.cursor;
  if (column != screen.column() || row != screen.row()) {
    return "cursor at " + std::to_string(column) + "," + std::to_string(row) + ", wanted " +
           std::to_string(screen.column()) + "," + std::to_string(screen.row());
  }
  return "";
}

// The lambda refers to the view without copying it, which is enough because the ShownScreen lives
// only for this call.
std::string difference(const console::Screen& screen, const VtermView& view, GlyphSet glyphs) {
  return difference(
      screen, {[&view](int column, int row) { return view.cell(column, row); }, view.cursor()},
      glyphs, true, false);
}

}  // namespace callwright::testing
