#include "vt/renderer.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "console/cp437.hpp"

namespace callwright::vt {

using namespace console;

namespace {

// A scroll of the screen is tried for moves of up to this many rows (a
// box that slides), and used where it leaves more than kRowsAScrollMustSave
// rows more to paint as they are than painting in place: the scroll's own
// bytes and the rows it brings in must be paid for.
constexpr int kMostScrolledRows = 3;
constexpr int kRowsAScrollMustSave = 4;
// Blanks to the end of a row are erased (ESC [ K, three bytes) from this
// many on; fewer go as blanks.
constexpr int kShortestErase = 4;
// Cursor moves of a few rows down, or a few columns left, are tried as
// that many line feeds or backspaces; more never beat a code.
constexpr int kMostLineFeeds = 4;
constexpr int kMostBackspaces = 4;
// A row's last changed cells in other colours than the pen's, up to this
// many, are painted at the end of the frame with others of their colours.
constexpr int kMostDeferredCells = 2;

}  // namespace

namespace {

void appendNumber(std::string& out, int n) {
  out.append(std::to_string(n));
}

// "ESC [ n <final>", leaving out n where the terminal takes it as 1.
std::string csi(int n, char final) {
  std::string s("\x1b[");
  if (n != 1) appendNumber(s, n);
  s.push_back(final);
  return s;
}

std::string cursorPosition(int column, int row) {
  std::string s("\x1b[");
  if (row != 1 || column != 1) appendNumber(s, row);
  if (column != 1) {
    s.push_back(';');
    appendNumber(s, column);
  }
  s.push_back('H');
  return s;
}

bool isBlank(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0;
}

// The SGR colour code for a DOS colour: the ANSI order swaps blue with red
// and cyan with brown.
int ansiColour(int dosColour) {
  static constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kDosToAnsi[dosColour & 7];
}

// The VGA's own colours, as its palette holds them: each channel 00, AA,
// or 55 added for the bright ones, and brown's green halved.
struct Rgb {
  int red, green, blue;
};
constexpr Rgb kVgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

}  // namespace

std::string Renderer::colourCode(int dosColour, bool foreground) const {
  if (traits_.trueColour) {
    const Rgb& rgb = kVgaColours[dosColour & 15];
    return std::string(foreground ? "38;2;" : "48;2;") + std::to_string(rgb.red) + ';' +
           std::to_string(rgb.green) + ';' + std::to_string(rgb.blue);
  }
  if (!foreground) return std::to_string(40 + ansiColour(dosColour));
  return std::to_string((dosColour < 8 ? 30 : 90) + ansiColour(dosColour));
}

std::size_t Renderer::glyphBytes(std::uint8_t glyph) const {
  return traits_.characters.shown[glyph].size();
}

void Renderer::putGlyph(std::string& out, std::uint8_t glyph) {
  out += traits_.characters.shown[glyph];
}

bool Renderer::anyForeground(const Screen& screen, int column, int row) const {
  return traits_.unixTerminal && isBlank(screen.at(column, row).glyph) &&
         !(column == screen.column() && row == screen.row());
}

// A blank shows no foreground: one away from the cursor may be drawn with
// any. Under the cursor it may not: a PC, and the Linux console, draw the
// cursor in the cell's foreground.
bool Renderer::fits(const Screen& screen, int column, int row, int pen) const {
  const std::uint8_t attribute = screen.at(column, row).attribute;
  if (anyForeground(screen, column, row)) return pen >= 0 && ((attribute ^ pen) & 0xF0) == 0;
  return attribute == pen;
}

int Renderer::penFor(const Screen& screen, int column, int row) const {
  const std::uint8_t attribute = screen.at(column, row).attribute;
  if (anyForeground(screen, column, row) && pen_ >= 0) return (pen_ & 0x0F) | (attribute & 0xF0);
  return attribute;
}

bool Renderer::shows(const Screen& screen, int column, int row) const {
  if (shown_.cellShows(screen, column, row)) return true;
  if (!shown_.known(row)) return false;
  const Cell& was = shown_.cell(column, row);
  return isBlank(was.glyph) && anyForeground(screen, column, row) &&
         fits(screen, column, row, was.attribute);
}

// What the terminal shows now: the screen's glyph in the pen's colours.
void Renderer::remember(const Screen& screen, int column, int row) {
  shown_.rememberCell(column, row,
                      Cell{screen.at(column, row).glyph, static_cast<std::uint8_t>(pen_)});
}

// The colours a cell erased under this pen shows in.
std::uint8_t Renderer::erasedAttribute(std::uint8_t pen) const {
  return traits_.erasesWithoutBold ? static_cast<std::uint8_t>(pen & ~0x08) : pen;
}

// A blank erased by the pen: what the terminal shows there.
void Renderer::rememberErased(const Screen& screen, int column, int row) {
  shown_.rememberCell(
      column, row,
      Cell{screen.at(column, row).glyph, erasedAttribute(static_cast<std::uint8_t>(pen_))});
}

// Whether an erase may draw this blank. Where erasing drops bold, not one
// in a bright foreground: the cursor, drawn in the cell's foreground, would
// show the normal colour there, now or whenever it comes to that cell (a
// field's blanks, as its answer is typed); such blanks are written.
// Erasing them and writing each again as the cursor reaches it cost more.
bool Renderer::erasable(const Screen& screen, int column, int row) const {
  return !(traits_.erasesWithoutBold && (screen.at(column, row).attribute & 0x08));
}

void Renderer::moveTo(std::string& out, int column, int row) {
  if (row == row_ && column == column_) return;
  // The shortest of the forms that are safe from what is known of the
  // cursor. After column 80 only the column is unknown: CR still works.
  std::string best = cursorPosition(column, row);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (row_ > 0) {
    if (row == row_) {
      consider(csi(column, 'G'));
      if (column == 1) consider("\r");
    } else if (traits_.unixTerminal && row > row_ && row - row_ <= kMostLineFeeds) {
      // Output processing is off: a bare line feed keeps the column, so it
      // is followed by CR or a column of its own.
      const std::string down(static_cast<std::size_t>(row - row_), '\n');
      if (column == 1) consider("\r" + down);
      consider(down + csi(column, 'G'));
      if (column > 1) consider("\r" + down + csi(column - 1, 'C'));
      if (column_ > 0 && column < column_ && column_ - column <= kMostBackspaces)
        consider(std::string(static_cast<std::size_t>(column_ - column), '\b') + down);
      if (column_ > 0 && column > column_) consider(down + csi(column - column_, 'C'));
    }
    if (column_ > 0) {
      if (row == row_ && column > column_) consider(csi(column - column_, 'C'));
      if (row == row_ && column < column_ && column_ - column <= kMostBackspaces)
        consider(std::string(static_cast<std::size_t>(column_ - column), '\b'));
      if (column == column_ && row > row_) {
        consider(std::string(static_cast<std::size_t>(row - row_), '\n'));
        consider(csi(row, 'd'));
      }
      if (column == column_ && row < row_) consider(csi(row_ - row, 'A'));
    }
  }
  out.append(best);
  column_ = column;
  row_ = row;
}

bool Renderer::wrapsTo(int column, int row) const {
  return traits_.unixTerminal && exactWidth_ && column == 1 && column_ == 0 && row_ > 0 &&
         row == row_ + 1;
}

void Renderer::setPen(std::string& out, std::uint8_t attribute) {
  if (pen_ == attribute) return;
  auto add = [](std::string& codes, const std::string& code) {
    if (!codes.empty()) codes.push_back(';');
    codes.append(code);
  };
  const int fg = foregroundOf(attribute);
  const std::string fgCode = colourCode(fg, true);
  const std::string bgCode = colourCode(backgroundOf(attribute), false);
  // From nothing: reset, then every part.
  std::string fresh;
  add(fresh, "0");
  add(fresh, fgCode);
  add(fresh, bgCode);
  if (blinks(attribute)) add(fresh, "5");
  std::string best = fresh;
  if (pen_ >= 0) {
    const auto old = static_cast<std::uint8_t>(pen_);
    std::string changes;
    // Where a bright colour may have set bold, a normal one clears it.
    if (traits_.brightIsBold && !traits_.trueColour && fg < 8 && foregroundOf(old) >= 8)
      add(changes, "22");
    if (fg != foregroundOf(old)) add(changes, fgCode);
    if (backgroundOf(attribute) != backgroundOf(old)) add(changes, bgCode);
    if (blinks(attribute) && !blinks(old)) add(changes, "5");
    if (!blinks(attribute) && blinks(old)) add(changes, "25");
    if (changes.size() < best.size()) best = changes;
  }
  out.append("\x1b[");
  out.append(best);
  out.push_back('m');
  pen_ = attribute;
}

// When most rows of the screen stand one to three rows higher than the
// terminal shows them, let the terminal scroll them up instead of sending
// them again.
void Renderer::scrollIfMovedUp(std::string& out, const Screen& screen) {
  auto sameRow = [&](int row, int shownRow) {
    if (shown_.rowShowsAt(screen, row, shownRow)) return true;
    if (!traits_.unixTerminal || !shown_.known(shownRow)) return false;
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& was = shown_.cell(column, shownRow);
      if (was == screen.at(column, row)) continue;
      if (!isBlank(was.glyph) || !anyForeground(screen, column, row) ||
          !fits(screen, column, row, was.attribute))
        return false;
    }
    return true;
  };
  int inPlace = 0;
  for (int row = 1; row <= kRows; ++row) inPlace += sameRow(row, row);
  int bestShift = 0;
  int bestRows = inPlace;
  for (int shift = 1; shift <= kMostScrolledRows; ++shift) {
    int rows = 0;
    for (int row = 1; row + shift <= kRows; ++row) rows += sameRow(row, row + shift);
    if (rows > bestRows + kRowsAScrollMustSave) {
      bestShift = shift;
      bestRows = rows;
    }
  }
  if (bestShift == 0) return;

  // The rows that the scroll brings in: on a terminal that fills them in the
  // current colours and is no wider than the screen, drawing them in those
  // colours leaves nothing to paint when the screen's new rows are blank in
  // one attribute. Otherwise default colours, so that columns right of the
  // screen stay as they were, and the rows are painted afterwards.
  std::optional<std::uint8_t> fill;
  if (traits_.erasesWithBackground && exactWidth_) {
    fill = screen.at(1, kRows).attribute;
    for (int row = kRows - bestShift + 1; row <= kRows && fill; ++row)
      for (int column = 1; column <= kColumns && fill; ++column)
        if (!isBlank(screen.at(column, row).glyph) || screen.at(column, row).attribute != *fill)
          fill.reset();
  }
  if (fill) {
    setPen(out, *fill);
  } else {
    out.append("\x1b[m");
    pen_ = -1;
  }
  // Scroll the 80x25 area only, whatever the terminal's height: set the
  // scrolling region, line feeds on its last row, then the full region again
  // (which homes the cursor).
  out.append("\x1b[1;" + std::to_string(kRows) + "r\x1b[" + std::to_string(kRows) + "H");
  out.append(static_cast<std::size_t>(bestShift), '\n');
  out.append("\x1b[r");
  column_ = 1;
  row_ = 1;
  shown_.scrollUp(bestShift,
                  fill ? std::optional<Cell>(Cell{' ', erasedAttribute(*fill)}) : std::nullopt);
}

void Renderer::paintRow(std::string& out, const Screen& screen, int row) {
  // Most rows of most frames are as shown: one comparison settles them.
  if (shown_.rowShows(screen, row)) return;
  int column = 1;
  while (column <= kColumns) {
    if (shows(screen, column, row)) {
      ++column;
      continue;
    }
    const Cell& cell = screen.at(column, row);
    if (traits_.erasesWithBackground && isBlank(cell.glyph) && erasable(screen, column, row)) {
      // A run of blanks that one pen draws, counting cells already right.
      const int pen = penFor(screen, column, row);
      int end = column;
      while (end < kColumns && isBlank(screen.at(end + 1, row).glyph) &&
             fits(screen, end + 1, row, pen) && erasable(screen, end + 1, row))
        ++end;
      int length = end - column + 1;
      if (end == kColumns && exactWidth_ && length >= kShortestErase) {
        moveTo(out, column, row);
        setPen(out, static_cast<std::uint8_t>(pen));
        out.append("\x1b[K");  // erase to the end of the line, which is column 80
        for (int c = column; c <= end; ++c) rememberErased(screen, c, row);
        column = end + 1;
        continue;
      }
      // Erase the run when that and the move past it cost less than blanks.
      std::size_t erase = csi(length, 'X').size() + csi(length, 'C').size();
      if (erase < static_cast<std::size_t>(length)) {
        moveTo(out, column, row);
        setPen(out, static_cast<std::uint8_t>(pen));
        out.append(csi(length, 'X'));
        for (int c = column; c <= end; ++c) rememberErased(screen, c, row);
        column = end + 1;
        continue;
      }
    }
    // The row's last few changed cells, in colours other than the pen's,
    // wait for the end of the frame, where cells of their colours are
    // painted together: a box's shadow costs a move, not two colour changes
    // on each row.
    if (int run = lastRunInOtherColours(screen, column, row); run > 0) {
      for (int c = column; c < column + run; ++c) deferred_.push_back({c, row});
      column += run;
      continue;
    }
    paintCell(out, screen, column, row);
    ++column;
    // A short run of cells that are already right, in the same colours, is
    // cheaper to send again than to move over.
    int next = column;
    while (next <= kColumns && shows(screen, next, row)) ++next;
    if (next > kColumns || next == column) continue;
    std::size_t rewrite = 0;
    bool samePen = true;
    for (int c = column; c < next && samePen; ++c) {
      samePen = fits(screen, c, row, pen_);
      rewrite += glyphBytes(screen.at(c, row).glyph);
    }
    if (samePen && rewrite <= csi(next - column, 'C').size()) {
      for (int c = column; c < next; ++c) {
        putGlyph(out, screen.at(c, row).glyph);
        remember(screen, c, row);
      }
      column_ = next;
      column = next;
    }
  }
  shown_.markKnown(row);  // every cell of the row was checked or painted
}

void Renderer::paintCell(std::string& out, const Screen& screen, int column, int row) {
  // Just after column 80 of the row above, a glyph wraps to this row's
  // first column by itself.
  if (wrapsTo(column, row)) {
    column_ = 1;
    row_ = row;
  }
  const Cell& cell = screen.at(column, row);
  moveTo(out, column, row);
  setPen(out, static_cast<std::uint8_t>(penFor(screen, column, row)));
  putGlyph(out, cell.glyph);
  remember(screen, column, row);
  column_ = column == kColumns ? 0 : column + 1;
}

int Renderer::lastRunInOtherColours(const Screen& screen, int column, int row) const {
  const std::uint8_t attribute = screen.at(column, row).attribute;
  if (pen_ < 0 || fits(screen, column, row, pen_)) return 0;
  int end = column;
  while (end < kColumns && !shows(screen, end + 1, row) &&
         screen.at(end + 1, row).attribute == attribute)
    ++end;
  if (end - column + 1 > kMostDeferredCells) return 0;
  for (int c = end + 1; c <= kColumns; ++c)
    if (!shows(screen, c, row)) return 0;
  // Worth it only where the pen is wanted again next: at the first cell of
  // the rows below that is to be painted.
  for (int r = row + 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      if (!shows(screen, c, r)) return fits(screen, c, r, pen_) ? end - column + 1 : 0;
  return 0;
}

// The cells kept for the end of the frame, those of each colour together,
// top to bottom.
void Renderer::paintDeferred(std::string& out, const Screen& screen) {
  std::stable_sort(deferred_.begin(), deferred_.end(), [&screen](const Place& a, const Place& b) {
    return screen.at(a.column, a.row).attribute < screen.at(b.column, b.row).attribute;
  });
  // The pen's own colours first: they need no change.
  std::stable_partition(deferred_.begin(), deferred_.end(), [&](const Place& p) {
    return screen.at(p.column, p.row).attribute == pen_;
  });
  for (const Place& place : deferred_) paintCell(out, screen, place.column, place.row);
  deferred_.clear();
}

bool Renderer::asksForSevenBitReplies() const {
  const CharacterSet& set = traits_.characters;
  if (set.utf8) return false;
  for (int byte = 0x80; byte <= 0x9F; ++byte)
    if (set.character[static_cast<std::size_t>(byte)]) return true;
  return false;
}

std::string Renderer::frame(const Screen& screen) {
  std::string out;
  if (!valid_) {
    // Where the set has letters at 0x80-0x9F (CP1251 and its kind), a
    // terminal's 8-bit replies could not be told from typing: it is asked
    // for 7-bit ones (S7C1T).
    if (asksForSevenBitReplies()) out.append("\x1b F");
    // Start from a known terminal: default colours, everything erased.
    out.append("\x1b[0m\x1b[2J");
    if (traits_.pcCursor) out.append("\x1b[3 q");
    // Autowrap and the keypad's numeric mode (DECKPNM), whatever was left:
    // in its application mode st, mlterm and rxvt-unicode send the keypad's
    // arrows with Num Lock off as the keypad's digits (SS3 x is 8).
    if (traits_.unixTerminal) out.append("\x1b[?7h\x1b>");
    shown_.forget();
    pen_ = -1;
    column_ = 0;
    row_ = 0;
    valid_ = true;
  } else {
    scrollIfMovedUp(out, screen);
  }
  for (int row = 1; row <= kRows; ++row) paintRow(out, screen, row);
  paintDeferred(out, screen);
  moveTo(out, screen.column(), screen.row());
  return out;
}

std::string Renderer::clippedFrame(const Screen& screen, int columns, int rows) {
  const int width = std::clamp(columns, 1, kColumns);
  const int height = std::clamp(rows, 1, kRows);
  std::string out = "\x1b[m\x1b[2J";
  pen_ = -1;
  for (int row = 1; row <= height; ++row) {
    out.append(cursorPosition(1, row));
    for (int column = 1; column <= width; ++column) {
      setPen(out, screen.at(column, row).attribute);
      putGlyph(out, screen.at(column, row).glyph);
    }
  }
  out.append(cursorPosition(std::min(screen.column(), width), std::min(screen.row(), height)));
  invalidate();
  column_ = 0;
  row_ = 0;
  return out;
}

}  // namespace callwright::vt
