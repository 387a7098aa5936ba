// Painting the cell screen through ncurses, for the comparisons.
#pragma once

#include <curses.h>

#include "console/cp437.hpp"
#include "console/screen.hpp"

namespace callwright::bench {

// One colour pair for each DOS attribute's colours: 16 foregrounds on 8
// backgrounds, in ANSI numbers.
inline void initDosPairs() {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      init_pair(static_cast<short>(1 + bg * 16 + fg),
                static_cast<short>(kAnsi[fg % 8] + (fg >= 8 ? 8 : 0)),
                static_cast<short>(kAnsi[bg]));
}

// Puts every cell into ncurses's screen and the cursor where the screen's
// stands; ncurses then sends what changed at refresh().
inline void putCells(const console::Screen& screen) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& cell = screen.at(column, row);
      wchar_t text[2] = {static_cast<wchar_t>(console::glyphOf(cell.glyph)), 0};
      cchar_t c;
      setcchar(&c, text, console::blinks(cell.attribute) ? A_BLINK : A_NORMAL,
               static_cast<short>(1 + console::backgroundOf(cell.attribute) * 16 +
                                  console::foregroundOf(cell.attribute)),
               nullptr);
      mvadd_wch(row - 1, column - 1, &c);
    }
  }
  move(screen.row() - 1, screen.column() - 1);
}

}  // namespace callwright::bench
