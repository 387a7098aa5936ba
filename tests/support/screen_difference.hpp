// Whether a terminal shows the cell screen: every glyph and colour, and the
// cursor.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "console/screen.hpp"
#include "support/shown_cell.hpp"
#include "support/vterm_view.hpp"

namespace callwright::testing {

// How the terminal is expected to show the glyphs: as code page 437 does,
// or as the ASCII look-alikes of a terminal that lacks them.
enum class GlyphSet { kUtf8, kAscii };

// A terminal's screen as read back: its cells and its cursor, 1-based.
struct ShownScreen {
  std::function<ShownCell(int column, int row)> cell;
  std::pair<int, int> cursor;
};

// The first cell (or the cursor) where the terminal does not show the
// screen; empty when every cell and the cursor agree. A terminal that
// shows no blink (a Windows console's cells) is told so, and one painted
// by the Unix renderer, which draws a blank away from the cursor in any
// foreground, as no foreground shows on it, that a blank's is not held.
std::string difference(const console::Screen& screen, const ShownScreen& shown,
                       GlyphSet glyphs = GlyphSet::kUtf8, bool showsBlink = true,
                       bool blanksShowForeground = true);
// A terminal painted by the Unix renderer, read by libvterm.
std::string difference(const console::Screen& screen, const VtermView& view,
                       GlyphSet glyphs = GlyphSet::kUtf8);

}  // namespace callwright::testing
