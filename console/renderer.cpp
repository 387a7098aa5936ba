/*
 * Compares a screen with the cells last sent and builds the bytes that bring the terminal up to
 * date. For a changed cell, frame moves the cursor, sets the colours and writes the glyph, while
 * column_, row_, pen_ and shown_ record what the terminal will then hold. Each frame builds on
 * that record, so its bytes must reach the terminal complete and in order; otherwise invalidate()
 * has to force a full repaint.
 */
#include "console/renderer.hpp"

#include "console/cp437.hpp"

namespace callwright::console {

namespace {

std::size_t cellIndex(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

std::string cursorPosition(int column, int row) {
  std::string s = "\x1b[";
  // A parameter left out counts as 1, so the top left corner is ESC[H and column 1 of row 5 is
  // ESC[5H.
  if (row != 1 || column != 1) appendNumber(s, row);
  if (column != 1) {
    s += ';';
    appendNumber(s, column);
  }
  s += 'H';
  return s;
}

}  // namespace

int ansiColour(int dosColour) {
  static constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The mask drops the brightness, which setPen expresses by its choice of 30 or 90. Light red,
  // 12, becomes 4 and then ANSI 1.
  return kDosToAnsi[dosColour & 7];
}

std::size_t Renderer::glyphBytes(std::uint8_t glyph) const {
  if (glyphs_ == GlyphSet::kAscii) return 1;
  std::string s;
  appendUtf8(s, glyphOf(glyph));
  return s.size();
}

void Renderer::putGlyph(std::string& out, std::uint8_t glyph) {
  if (glyphs_ == GlyphSet::kAscii) {
    out += asciiLookAlike(glyph);
  } else {
    appendUtf8(out, glyphOf(glyph));
  }
}

void Renderer::moveTo(std::string& out, int column, int row) {
  if (row == row_ && column == column_) return;
  // The shortest of the forms that are safe from any known position.
  std::string best = cursorPosition(column, row);
  // A carriage return needs only the row to be known, so it also serves after the last column,
  // when column_ is 0.
  if (row == row_ && column == 1) best = "\r";
  if (row_ > 0 && column_ > 0) {
    std::string relative;
    if (row == row_ && column > column_) {
      int n = column - column_;
      relative = "\x1b[" + (n > 1 ? std::to_string(n) : std::string()) + "C";
    } else if (row == row_ && column == column_ - 1) {
      relative = "\b";
    } else if (row == row_ + 1 && column == column_) {
      relative = "\n";  // output processing is off: a bare line feed
    }
    // From column 5 to column 8 on row 10, ESC[3C takes 4 bytes against 7 for ESC[10;8H.
    if (!relative.empty() && relative.size() < best.size()) best = relative;
  } else if (row_ > 0 && row == row_ + 1 && column == 1) {
    best = "\r\n";
  }
  out += best;
  column_ = column;
  row_ = row;
}

void Renderer::setPen(std::string& out, std::uint8_t attribute) {
  if (pen_ == attribute) return;
  std::string codes;
  auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  const bool known = pen_ >= 0;
  const auto old = static_cast<std::uint8_t>(known ? pen_ : 0);
  // With the pen unknown, a reset comes first and both colours follow, so nothing depends on
  // earlier state. Yellow on blue is then 0;93;44.
  if (!known) add(0);
  int fg = foregroundOf(attribute);
  if (!known || fg != foregroundOf(old)) add(fg < 8 ? 30 + ansiColour(fg) : 90 + ansiColour(fg));
  if (!known || backgroundOf(attribute) != backgroundOf(old)) add(40 + ansiColour(backgroundOf(attribute)));
  if (blinks(attribute) && (!known || !blinks(old))) add(5);
  if (!blinks(attribute) && known && blinks(old)) add(25);
  out += "\x1b[" + codes + "m";
  pen_ = attribute;
}

std::string Renderer::frame(const Screen& screen) {
  std::string out;
  const bool repaint = !valid_;
  if (repaint) {
    // Start from a known terminal: default colours, everything erased.
    out += "\x1b[0m\x1b[2J";
    // Erasing does not move the cursor, so its place is still unknown; the zeros make the first
    // move an absolute one.
    pen_ = -1;
    column_ = 0;
    row_ = 0;
  }
  for (int row = 1; row <= kRows; ++row) {
    int column = 1;
    while (column <= kColumns) {
      const Cell& cell = screen.at(column, row);
      if (!repaint && shown_[cellIndex(column, row)] == cell) {
        ++column;
        continue;
      }
      moveTo(out, column, row);
      setPen(out, cell.attribute);
      putGlyph(out, cell.glyph);
      shown_[cellIndex(column, row)] = cell;
      column_ = column == kColumns ? 0 : column + 1;
      ++column;
      // Rewriting a short run of unchanged cells in the same colours is
      // cheaper than moving the cursor over them.
      int next = column;
      while (next <= kColumns && !repaint && shown_[cellIndex(next, row)] == screen.at(next, row)) ++next;
      // There is no gap to bridge when the rest of the row is unchanged or the very next cell has
      // changed too.
      if (next > kColumns || next == column || repaint) continue;
      std::size_t rewrite = 0;
      bool samePen = true;
      for (int c = column; c < next; ++c) {
        samePen = samePen && screen.at(c, row).attribute == pen_;
        rewrite += glyphBytes(screen.at(c, row).glyph);
      }
      // The 3 counts ESC, [ and C. A gap of 4 ASCII cells costs 4 bytes either way and is
      // rewritten; a gap of 5 is jumped.
      std::size_t jump = 3 + std::to_string(next - column).size();
      if (samePen && rewrite <= jump) {
        for (int c = column; c < next; ++c) putGlyph(out, screen.at(c, row).glyph);
        // The gap ended at a changed cell within the row, so the column is still known and that
        // cell needs no move.
        column_ = next;
        column = next;
      }
    }
  }
  // Done even when no cell changed, since the cursor alone may have moved; if it has not, the
  // frame is empty.
  moveTo(out, screen.column(), screen.row());
  valid_ = true;
  return out;
}

}  // namespace callwright::console
