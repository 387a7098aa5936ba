/*
 * Turns a console screen into the text of one SVG picture, built by passes that append to the same
 * string. Later elements paint over earlier ones, so the order is fixed: backgrounds, then shade
 * and full blocks, then box lines, then text, and the cursor last. The code of a glyph decides
 * which pass draws it, and blank glyphs leave just their background. Screen rows and columns count
 * from 1 and pixels from 0, hence the minus one wherever a position is worked out.
 */
#include "pictures/svg_screen.hpp"

#include <cstdio>

#include "console/cp437.hpp"

namespace callwright::pictures {

namespace {

using console::Cell;
using console::kColumns;
using console::kRows;

// Pixels of one cell. Both sizes are even, so boxPath finds the centre on a whole pixel: 5 across
// and 10 down.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;

// The sixteen colours of the PC's colour text modes.
constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// The PC blinks at about two cycles a second.
constexpr const char* kBlink =
    "<animate attributeName=\"opacity\" values=\"1;0\" keyTimes=\"0;0.5\" calcMode=\"discrete\" "
    "dur=\"0.53s\" repeatCount=\"indefinite\"/>";

std::string number(int n) {
  return std::to_string(n);
}

// Gives one glyph as XML element text. The three characters handled first could be read as markup
// there; quotes need no escape because the result goes between tags, not into an attribute.
std::string escaped(char32_t glyph) {
  if (glyph == U'&') return "&amp;";
  if (glyph == U'<') return "&lt;";
  if (glyph == U'>') return "&gt;";
  std::string s;
  console::appendUtf8(s, glyph);
  return s;
}

// Shades and the full block fill their cell; a font's glyphs for them
// rarely do.
double coverage(std::uint8_t glyph) {
  // The result serves twice: as the opacity that blocks paints with, and as the test that keeps
  // these four codes out of texts. The 0.0 for other glyphs is a literal, so comparing with it
  // exactly is sound.
  switch (glyph) {
    case 0xB0:
      return 0.25;
    case 0xB1:
      return 0.5;
    case 0xB2:
      return 0.75;
    case 0xDB:
      return 1.0;
    default:
      return 0.0;
  }
}

// Codes 0 and 255 show as empty cells in the PC's character set, just as the space does.
bool isBlank(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0 || glyph == 255;
}

// The box-drawing glyphs 179-218 as lines from the cell's centre: for each
// of left, right, up and down, 0 none, 1 single, 2 double.
struct Arms {
  int left, right, up, down;
};
// clang-format off
constexpr Arms kBoxArms[40] = {
    {0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {1, 0, 2, 2}, {1, 0, 0, 2}, {2, 0, 0, 1},  // │┤╡╢╖╕
    {2, 0, 2, 2}, {0, 0, 2, 2}, {2, 0, 0, 2}, {2, 0, 2, 0}, {1, 0, 2, 0}, {2, 0, 1, 0},  // ╣║╗╝╜╛
    {1, 0, 0, 1}, {0, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 0, 0},  // ┐└┴┬├─
    {1, 1, 1, 1}, {0, 2, 1, 1}, {0, 1, 2, 2}, {0, 2, 2, 0}, {0, 2, 0, 2}, {2, 2, 2, 0},  // ┼╞╟╚╔╩
    {2, 2, 0, 2}, {0, 2, 2, 2}, {2, 2, 0, 0}, {2, 2, 2, 2}, {2, 2, 1, 0}, {1, 1, 2, 0},  // ╦╠═╬╧╨
    {2, 2, 0, 1}, {1, 1, 0, 2}, {0, 1, 2, 0}, {0, 2, 1, 0}, {0, 2, 0, 1}, {0, 1, 0, 2},  // ╤╥╙╘╒╓
    {1, 1, 2, 2}, {2, 2, 1, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}};                              // ╫╪┘┌
// clang-format on

bool isBox(std::uint8_t glyph) {
  // The range must match kBoxArms, which has 218 - 179 + 1 = 40 entries.
  return glyph >= 179 && glyph <= 218;
}

// Path data for the glyph's lines in the cell whose top left is (x, y).
std::string boxPath(std::uint8_t glyph, int x, int y) {
  // The index is not checked here, so callers ask isBox first. Glyph 196 (─) picks entry 17, {1,
  // 1, 0, 0}; in the cell at (0, 0) that gives "M5 10L0 10M5 10L10 10".
  const Arms arms = kBoxArms[glyph - 179];
  const int cx = x + kCellWidth / 2;
  const int cy = y + kCellHeight / 2;
  std::string d;
  auto line = [&d](int x1, int y1, int x2, int y2) {
    d += "M" + number(x1) + " " + number(y1) + "L" + number(x2) + " " + number(y2);
  };
  // A double arm is two lines 2 px either side of the single line's place.
  auto horizontal = [&](int kind, int to) {
    if (kind == 1) line(cx, cy, to, cy);
    if (kind == 2) {
      // Both lines start 2 px left of the centre, and double vertical arms start 2 px above it, so
      // a right and a down arm share the corner point (cx - 2, cy - 2), as in ╔.
      line(cx - 2, cy - 2, to, cy - 2);
      line(cx - 2, cy + 2, to, cy + 2);
    }
  };
  auto vertical = [&](int kind, int to) {
    if (kind == 1) line(cx, cy, cx, to);
    if (kind == 2) {
      line(cx - 2, cy - 2, cx - 2, to);
      line(cx + 2, cy - 2, cx + 2, to);
    }
  };
  // Arms run right to the cell's edge, so a matching arm in the neighbouring cell continues them
  // without a gap.
  horizontal(arms.left, x);
  horizontal(arms.right, x + kCellWidth);
  vertical(arms.up, y);
  vertical(arms.down, y + kCellHeight);
  return d;
}

void backgrounds(std::string& svg, const console::Screen& screen, int row) {
  int column = 1;
  while (column <= kColumns) {
    int bg = console::backgroundOf(screen.at(column, row).attribute);
    // Neighbours with the same background join into one rectangle. The loop tests end against
    // kColumns before it looks at the next cell, so it never reads past the row.
    int end = column;
    while (end < kColumns && console::backgroundOf(screen.at(end + 1, row).attribute) == bg) ++end;
    // Both ends of the run count, hence the + 1 in the width: columns 3 to 5 of row 2 give x 20, y
    // 20 and width 30.
    svg += "<rect x=\"" + number((column - 1) * kCellWidth) + "\" y=\"" +
           number((row - 1) * kCellHeight) + "\" width=\"" +
           number((end - column + 1) * kCellWidth) + "\" height=\"" + number(kCellHeight) +
           "\" fill=\"" + kPalette[bg] + "\"/>\n";
    column = end + 1;
  }
}

void blocks(std::string& svg, const console::Screen& screen, int row) {
  int column = 1;
  while (column <= kColumns) {
    const Cell& cell = screen.at(column, row);
    double cover = coverage(cell.glyph);
    if (cover == 0.0) {
      ++column;
      continue;
    }
    // A rectangle has one opacity, one colour and one blink, so a run goes on only while the next
    // cell equals the first.
    int end = column;
    while (end < kColumns && screen.at(end + 1, row) == cell) ++end;
    char opacity[16];
    std::snprintf(opacity, sizeof opacity, "%.2f", cover);
    // The foreground is laid over the background already painted: at opacity 0.25 a quarter of the
    // colour is foreground and the rest shows through.
    svg += "<rect x=\"" + number((column - 1) * kCellWidth) + "\" y=\"" +
           number((row - 1) * kCellHeight) + "\" width=\"" +
           number((end - column + 1) * kCellWidth) + "\" height=\"" + number(kCellHeight) +
           "\" fill=\"" + kPalette[console::foregroundOf(cell.attribute)] + "\" fill-opacity=\"" +
           opacity + "\">";
    if (console::blinks(cell.attribute)) svg += kBlink;
    svg += "</rect>\n";
    column = end + 1;
  }
}

void lines(std::string& svg, const console::Screen& screen) {
  // One path for each colour of line.
  std::string paths[256];
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.at(column, row);
      // The mask drops the background bits, which play no part in a line, and keeps foreground and
      // blink. Attributes 0x1A and 0x2A therefore share path 0x0A, while 0x9A goes to 0x8A and
      // blinks.
      if (isBox(cell.glyph))
        paths[cell.attribute & 0x8F] +=
            boxPath(cell.glyph, (column - 1) * kCellWidth, (row - 1) * kCellHeight);
    }
  }
  // At most 32 entries can hold anything, sixteen colours each with and without blink; the empty
  // ones must not leave empty elements in the picture.
  for (int pen = 0; pen < 256; ++pen) {
    if (paths[pen].empty()) continue;
    svg += "<path d=\"" + paths[pen] + "\" stroke=\"" + kPalette[pen & 0x0F] +
           "\" stroke-width=\"1.5\" fill=\"none\">";
    if (pen & 0x80) svg += kBlink;
    svg += "</path>\n";
  }
}

void texts(std::string& svg, const console::Screen& screen, int row) {
  int column = 1;
  while (column <= kColumns) {
    const Cell& cell = screen.at(column, row);
    // A cell that gets past this test also passes the inner loop's test, so the run holds at least
    // one glyph and the outer loop moves forward.
    if (isBlank(cell.glyph) || coverage(cell.glyph) > 0.0 || isBox(cell.glyph)) {
      ++column;
      continue;
    }
    // A run of glyphs in one foreground, each placed in its own cell.
    std::string xs;
    // Pairs with xs: SVG takes one x position for each character, so the font's own advance cannot
    // push glyphs out of their columns. Two glyphs at columns 3 and 4 get "20 30". An escaped
    // glyph still counts as one character once parsed.
    std::string glyphs;
    int end = column;
    // Here end stops one past the run, unlike in backgrounds and blocks, where it is the run's
    // last column.
    while (end <= kColumns) {
      const Cell& next = screen.at(end, row);
      if (next.attribute != cell.attribute || isBlank(next.glyph) || coverage(next.glyph) > 0.0 ||
          isBox(next.glyph))
        break;
      if (!xs.empty()) xs += ' ';
      xs += number((end - 1) * kCellWidth);
      glyphs += escaped(console::glyphOf(next.glyph));
      ++end;
    }
    // The y of SVG text is its baseline, so 15 px below the cell's top leaves 5 px for descenders.
    svg += "<text x=\"" + xs + "\" y=\"" + number((row - 1) * kCellHeight + 15) + "\" fill=\"" +
           kPalette[console::foregroundOf(cell.attribute)] + "\">" + glyphs;
    if (console::blinks(cell.attribute)) svg += kBlink;
    svg += "</text>\n";
    column = end;
  }
}

}  // namespace

std::string svgOf(const console::Screen& screen) {
  const int width = kColumns * kCellWidth;
  const int height = kRows * kCellHeight;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
                    "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
                    number(height) +
                    "\" font-family=\"'DejaVu Sans Mono', Menlo, Consolas, monospace\" "
                    "font-size=\"16\" xml:space=\"preserve\">\n";
  // Every background is down before any glyph is drawn; otherwise the next row's rectangle would
  // cover strokes that reach over the cell's edge.
  for (int row = 1; row <= kRows; ++row) backgrounds(svg, screen, row);
  for (int row = 1; row <= kRows; ++row) blocks(svg, screen, row);
  lines(svg, screen);
  for (int row = 1; row <= kRows; ++row) texts(svg, screen, row);
  // The PC's blinking underline cursor, in the colour of its cell.
  const Cell& under = screen.at(screen.column(), screen.row());
  // The bar is 2 px high and ends 1 px above the cell's bottom: on row 24 it covers y 477 to 479
  // of a cell ending at 480.
  svg += "<rect x=\"" + number((screen.column() - 1) * kCellWidth) + "\" y=\"" +
         number(screen.row() * kCellHeight - 3) + "\" width=\"" + number(kCellWidth) +
         "\" height=\"2\" fill=\"" + kPalette[console::foregroundOf(under.attribute)] + "\">" +
         kBlink + "</rect>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace callwright::pictures
