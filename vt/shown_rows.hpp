// What a terminal or a console is known to show of the cell screen: the
// cells last painted there, and which rows are known at all. Every painter
// keeps one (the renderer's escape sequences, the Windows console's cell
// writes), so that each sends only what changed. What is unknown is always
// whole rows (after a clear, or the rows a scroll brings in); a row is known
// again once it is painted.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "console/screen.hpp"

namespace callwright::vt {

using console::Cell;
using console::kColumns;
using console::kRows;
using console::Screen;

class ShownRows {
 public:
  bool known(int row) const { return known_[at(row)]; }
  // The row shows exactly the screen's row.
  bool rowShows(const Screen& screen, int row) const { return rowShowsAt(screen, row, row); }
  // The screen's row shows as the row `shownRow` does now.
  bool rowShowsAt(const Screen& screen, int row, int shownRow) const {
    return known(shownRow) &&
           std::equal(&cells_[index(1, shownRow)], &cells_[index(1, shownRow)] + kColumns,
                      &screen.at(1, row));
  }
  bool cellShows(const Screen& screen, int column, int row) const {
    return known(row) && cells_[index(column, row)] == screen.at(column, row);
  }

  // The cell is painted now; the row is known once every cell of it is.
  void remember(const Screen& screen, int column, int row) {
    cells_[index(column, row)] = screen.at(column, row);
  }
  // The cell shows this, which may differ from the screen's in what does
  // not show (a blank's foreground).
  void rememberCell(int column, int row, Cell cell) { cells_[index(column, row)] = cell; }
  const Cell& cell(int column, int row) const { return cells_[index(column, row)]; }
  void rememberRow(const Screen& screen, int row) {
    std::copy_n(&screen.at(1, row), kColumns, &cells_[index(1, row)]);
    known_[at(row)] = true;
  }
  void markKnown(int row) { known_[at(row)] = true; }
  void forget() { known_.fill(false); }

  // The terminal scrolled its rows up by `shift`: the rows it brings in at
  // the bottom show `fill` where that is known, and are unknown otherwise.
  void scrollUp(int shift, std::optional<Cell> fill) {
    for (int row = 1; row <= kRows; ++row) {
      int from = row + shift;
      if (from <= kRows) {
        std::copy_n(&cells_[index(1, from)], kColumns, &cells_[index(1, row)]);
        known_[at(row)] = known_[at(from)];
      } else if (fill) {
        std::fill_n(&cells_[index(1, row)], kColumns, *fill);
        known_[at(row)] = true;
      } else {
        known_[at(row)] = false;
      }
    }
  }

 private:
  static std::size_t at(int row) { return static_cast<std::size_t>(row - 1); }
  static std::size_t index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }

  std::array<Cell, kColumns * kRows> cells_{};
  std::array<bool, kRows> known_{};
};

}  // namespace callwright::vt
