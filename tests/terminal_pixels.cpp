// Reads a real terminal's screenshot back as the PC's cells and holds it
// against the core's own screens for the Maple Hill run (the run that
// scripts/terminals_test.sh types): each cell's background and foreground
// colour, ink where a glyph is and none where a blank is, the box lines
// running on from cell to cell, the cursor's shape, blink and place, the
// Enter cue's blink, and the script byte for byte.
//
// Usage: terminal_pixels OPTIONS CHECK ARGS...
//   --date Y M D WEEKDAY, --version MAJOR MINOR   what the program read
//   --palette vga|C0,C1,...,C15   the colours the terminal shows for the
//       PC's sixteen (hex RGB, in the PC's order)
//   --cue blinks|steady|bright   how the terminal shows the blinking cue
//       (bright: steady, on the bright form of its background)
//   --cursor-in-its-cell   the cursor is drawn in its cell's foreground, as
//       on a PC and the Linux console (other terminals have a colour of
//       their own for it)
// Checks (exit 0 when it holds, 1 when not, 2 when no screen is found yet):
//   cells WAIT FRAME.ppm        WAIT 0-14 (welcome, questions, end of the
//                               interview, completion) or 15 (the end)
//   cursor WAIT FRAME.ppm...    frames taken over a second or more
//   cue WAIT FRAME.ppm...
//   own-cursor WAIT FRAME.ppm...   the terminal's own cursor, after the run
//   script WILDCAT.SCR
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/core_run.hpp"

namespace {

using namespace callwright;

using Rgb = std::uint32_t;  // 0xRRGGBB

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

bool readPpm(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P6") return false;
  unsigned fields[3] = {};
  for (unsigned& field : fields) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> field;
  }
  in.get();
  if (!in || fields[0] == 0 || fields[1] == 0 || fields[2] == 0 || fields[0] > 10000 ||
      fields[1] > 10000)
    return false;
  image.width = static_cast<int>(fields[0]);
  image.height = static_cast<int>(fields[1]);
  const std::size_t bytes = fields[2] > 255 ? 2 : 1;
  const std::size_t count = std::size_t{fields[0]} * fields[1];
  std::vector<unsigned char> raw(count * 3 * bytes);
  if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
    return false;
  image.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    Rgb rgb = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t at = (i * 3 + c) * bytes;
      const unsigned value = bytes == 2 ? (unsigned{raw[at]} << 8 | raw[at + 1]) : raw[at];
      rgb = (rgb << 8) | (value * 255u / fields[2]);
    }
    image.pixels[i] = rgb;
  }
  return true;
}

const char* const kColourNames[16] = {"Black",    "Blue",         "Green",      "Cyan",
                                      "Red",      "Magenta",      "Brown",      "LightGray",
                                      "DarkGray", "LightBlue",    "LightGreen", "LightCyan",
                                      "LightRed", "LightMagenta", "Yellow",     "White"};

// The VGA's sixteen colours.
constexpr std::array<Rgb, 16> kVga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int channelDistance(Rgb a, Rgb b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 255) -
                                   static_cast<int>((b >> shift) & 255)));
  return most;
}

// A quarter (parts 4) of the way from one colour to another, by channel.
Rgb mix(Rgb from, Rgb to, int parts) {
  Rgb out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int a = static_cast<int>((from >> shift) & 255);
    const int b = static_cast<int>((to >> shift) & 255);
    out = (out << 8) | static_cast<Rgb>(a + (b - a) / parts);
  }
  return out;
}

std::string hex(Rgb rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

struct Options {
  console::Date date{1994, 1, 5, 3};
  console::OsVersion version{5, 0};
  std::array<Rgb, 16> palette = kVga;
  std::string cue = "blinks";
  bool cursorInItsCell = false;
};

// The colour a terminal's pixel shows, as the PC's number, or -1 for none
// near enough (a few steps of each channel, for a renderer's rounding).
int pcColour(const Options& options, Rgb rgb) {
  int best = -1;
  int nearest = 12;
  for (std::size_t c = 0; c < 16; ++c) {
    const int distance = channelDistance(options.palette[c], rgb);
    if (distance <= nearest) {
      nearest = distance;
      best = static_cast<int>(c);
    }
  }
  return best;
}

// Where the 80x25 cells lie in the picture: the top frame (rows 1-3) is the
// only Cyan background, and its corners' outer halves are background, so the
// frame colour's bounding box is three rows of 80 whole cells.
struct Grid {
  int left = 0, top = 0, cellWidth = 0, cellHeight = 0;
};

bool findGrid(const Options& options, const Image& image, Grid& grid) {
  const Rgb frame = options.palette[3];
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int y = 0; y < image.height / 2; ++y)
    for (int x = 0; x < image.width; ++x)
      if (channelDistance(image.at(x, y), frame) <= 12) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return false;
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  if (width % console::kColumns != 0 || height % 3 != 0) return false;
  grid = {left, top, width / console::kColumns, height / 3};
  return grid.top + grid.cellHeight * console::kRows <= image.height &&
         grid.left + grid.cellWidth * console::kColumns <= image.width && grid.cellWidth >= 4 &&
         grid.cellHeight >= 6;
}

// One cell as it shows: its background (the commonest colour), and its ink
// (every pixel of another colour) with the commonest ink colour.
struct ShownCell {
  Rgb background = 0;
  int inkPixels = 0;
  Rgb ink = 0;
  std::map<Rgb, int> inks;  // every ink colour, with its pixels
  int width = 0;
  std::vector<char> inked;  // row by row
  bool inkAt(int x, int y) const { return inked[static_cast<std::size_t>(y * width + x)] != 0; }
};

ShownCell readCell(const Image& image, const Grid& grid, int column, int row) {
  ShownCell cell;
  std::map<Rgb, int> counts;
  const int x0 = grid.left + (column - 1) * grid.cellWidth;
  const int y0 = grid.top + (row - 1) * grid.cellHeight;
  for (int y = 0; y < grid.cellHeight; ++y)
    for (int x = 0; x < grid.cellWidth; ++x) ++counts[image.at(x0 + x, y0 + y)];
  cell.background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                    })->first;
  std::map<Rgb, int> inks;
  cell.width = grid.cellWidth;
  cell.inked.assign(static_cast<std::size_t>(grid.cellWidth * grid.cellHeight), 0);
  for (int y = 0; y < grid.cellHeight; ++y)
    for (int x = 0; x < grid.cellWidth; ++x) {
      const Rgb rgb = image.at(x0 + x, y0 + y);
      // A renderer's rounding of the background is no ink.
      if (channelDistance(rgb, cell.background) <= 24) continue;
      cell.inked[static_cast<std::size_t>(y * grid.cellWidth + x)] = 1;
      ++cell.inkPixels;
      ++inks[rgb];
    }
  if (!inks.empty())
    cell.ink = std::max_element(inks.begin(), inks.end(), [](auto& a, auto& b) {
                 return a.second < b.second;
               })->first;
  cell.inks = std::move(inks);
  return cell;
}

// The PC colour of most of a cell's ink: a terminal that smooths its
// glyphs' edges has pixels of the full colour and some between it and the
// background, which match no colour or fewer pixels.
int inkColour(const Options& options, const ShownCell& cell) {
  std::array<int, 16> pixels{};
  for (const auto& [rgb, count] : cell.inks)
    if (const int colour = pcColour(options, rgb); colour >= 0)
      pixels[static_cast<std::size_t>(colour)] += count;
  const auto most = std::max_element(pixels.begin(), pixels.end());
  return *most == 0 ? -1 : static_cast<int>(most - pixels.begin());
}

// A thin glyph smoothed at its edges may have no pixel of the full colour:
// then every ink pixel must lie between the background and the colour.
bool blendsToward(const ShownCell& cell, Rgb colour) {
  for (const auto& [rgb, count] : cell.inks) {
    double share = -1;
    for (int shift = 16; shift >= 0; shift -= 8) {
      const int from = static_cast<int>((cell.background >> shift) & 255);
      const int to = static_cast<int>((colour >> shift) & 255);
      const int at = static_cast<int>((rgb >> shift) & 255);
      if (std::abs(to - from) < 48) {
        if (std::abs(at - from) > 24) return false;
        continue;
      }
      const double mine = static_cast<double>(at - from) / (to - from);
      if (mine < 0.1 || mine > 1.05) return false;
      if (share >= 0 && std::abs(mine - share) > 0.15) return false;
      share = mine;
    }
  }
  return true;
}

bool blankGlyph(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0 || glyph == 255;
}

// The box-drawing glyphs whose line leaves the cell to the right / left /
// downwards / upwards.
bool linesRight(std::uint8_t g) {
  return g == 196 || g == 218 || g == 192 || g == 205 || g == 213 || g == 212;
}
bool linesLeft(std::uint8_t g) {
  return g == 196 || g == 191 || g == 217 || g == 205 || g == 184 || g == 190;
}
bool linesDown(std::uint8_t g) {
  return g == 179 || g == 218 || g == 191 || g == 213 || g == 184;
}
bool linesUp(std::uint8_t g) {
  return g == 179 || g == 192 || g == 217 || g == 212 || g == 190;
}

std::string place(int column, int row) {
  return "(" + std::to_string(column) + "," + std::to_string(row) + ")";
}

const console::Screen& expectedScreen(const testing::CoreRun& run, int wait) {
  return wait < static_cast<int>(run.waits.size()) ? run.waits[static_cast<std::size_t>(wait)]
                                                   : run.last;
}

// Prints at most a few lines of one kind of fault, and how many in all.
struct Faults {
  std::map<std::string, std::vector<std::string>> byKind;
  void add(const std::string& kind, const std::string& what) { byKind[kind].push_back(what); }
  bool empty() const { return byKind.empty(); }
  void print() const {
    for (const auto& [kind, list] : byKind) {
      std::printf("%s: %zu cells:", kind.c_str(), list.size());
      for (std::size_t i = 0; i < list.size() && i < 6; ++i) std::printf(" %s", list[i].c_str());
      std::printf("%s\n", list.size() > 6 ? " ..." : "");
    }
  }
};

int checkCells(const Options& options, const testing::CoreRun& run, int wait,
               const std::string& path) {
  Image image;
  Grid grid;
  if (!readPpm(path, image)) {
    std::printf("%s is no PPM picture\n", path.c_str());
    return 1;
  }
  if (!findGrid(options, image, grid)) {
    std::printf("no 80x25 screen found in the picture\n");
    return 2;
  }
  const console::Screen& screen = expectedScreen(run, wait);
  Faults faults;
  std::vector<ShownCell> cells(console::kRows * console::kColumns);
  auto shown = [&](int column, int row) -> ShownCell& {
    return cells[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)];
  };
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column) {
      ShownCell& cell = shown(column, row) = readCell(image, grid, column, row);
      if (column == screen.column() && row == screen.row()) continue;  // the cursor's
      const console::Cell& want = screen.at(column, row);
      const int foreground = console::foregroundOf(want.attribute);
      int background = console::backgroundOf(want.attribute);
      const bool blinking = console::blinks(want.attribute);
      if (blinking && options.cue == "bright") background += 8;
      const int shownBackground = pcColour(options, cell.background);
      // Some terminals draw the light shade as one colour, a quarter of the
      // way from the background to the foreground, instead of a pattern.
      if (want.glyph == 176 && cell.inkPixels == 0 &&
          channelDistance(cell.background,
                          mix(options.palette[static_cast<std::size_t>(background)],
                              options.palette[static_cast<std::size_t>(foreground)], 4)) <= 12)
        continue;
      if (shownBackground != background)
        faults.add("background", place(column, row) + " " + hex(cell.background) + " for " +
                                     kColourNames[background]);
      const bool inkShows =
          !blankGlyph(want.glyph) && foreground != console::backgroundOf(want.attribute);
      if (inkShows && cell.inkPixels == 0) {
        // A blinking glyph may be in its off phase.
        if (!(blinking && options.cue == "blinks")) faults.add("no glyph", place(column, row));
      } else if (!inkShows && cell.inkPixels > 0) {
        faults.add("ink where none is", place(column, row) + " " + hex(cell.ink));
      } else if (inkShows && inkColour(options, cell) != foreground &&
                 !(inkColour(options, cell) < 0 &&
                   blendsToward(cell, options.palette[static_cast<std::size_t>(foreground)]))) {
        faults.add("foreground",
                   place(column, row) + " " + hex(cell.ink) + " for " + kColourNames[foreground]);
      }
    }
  // The box lines run on from cell to cell: the line's pixels at one cell's
  // edge meet the next cell's at the same heights (or offsets).
  const int w = grid.cellWidth, h = grid.cellHeight;
  auto edgeRows = [&](const ShownCell& cell, int x) {
    std::vector<int> rows;
    for (int y = 0; y < h; ++y)
      if (cell.inkAt(x, y)) rows.push_back(y);
    return rows;
  };
  auto edgeColumns = [&](const ShownCell& cell, int y) {
    std::vector<int> columns;
    for (int x = 0; x < w; ++x)
      if (cell.inkAt(x, y)) columns.push_back(x);
    return columns;
  };
  auto cursorCell = [&](int column, int row) {
    return column == screen.column() && row == screen.row();
  };
  int joins = 0;
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column) {
      const std::uint8_t glyph = screen.at(column, row).glyph;
      if (cursorCell(column, row)) continue;
      if (column < console::kColumns && linesRight(glyph) &&
          linesLeft(screen.at(column + 1, row).glyph) && !cursorCell(column + 1, row)) {
        ++joins;
        const auto mine = edgeRows(shown(column, row), w - 1);
        if (mine.empty() || mine != edgeRows(shown(column + 1, row), 0))
          faults.add("box line broken to the right of", place(column, row));
      }
      if (row < console::kRows && linesDown(glyph) && linesUp(screen.at(column, row + 1).glyph) &&
          !cursorCell(column, row + 1)) {
        ++joins;
        const auto mine = edgeColumns(shown(column, row), h - 1);
        if (mine.empty() || mine != edgeColumns(shown(column, row + 1), 0))
          faults.add("box line broken below", place(column, row));
      }
    }
  if (faults.empty()) {
    std::printf("cells as the core's: %dx%d pixels a cell at (%d,%d), %d box joins\n", w, h,
                grid.left, grid.top, joins);
    return 0;
  }
  faults.print();
  return 1;
}

// Which pixels change from frame to frame, by cell; for the cursor and the
// blinking cue.
struct Changes {
  Grid grid;
  std::vector<Image> frames;
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>>
      pixelsByCell;  // (col,row) -> (x,y)
};

int readChanges(const Options& options, const std::vector<std::string>& paths, Changes& changes) {
  std::vector<Image> frames(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!readPpm(paths[i], frames[i])) {
      std::printf("%s is no PPM picture\n", paths[i].c_str());
      return 1;
    }
  if (!findGrid(options, frames[0], changes.grid)) {
    std::printf("no 80x25 screen found in the picture\n");
    return 2;
  }
  const Grid& g = changes.grid;
  changes.frames = frames;
  for (int y = 0; y < g.cellHeight * console::kRows; ++y)
    for (int x = 0; x < g.cellWidth * console::kColumns; ++x) {
      const Rgb first = frames[0].at(g.left + x, g.top + y);
      for (const Image& frame : frames)
        if (frame.width != frames[0].width || frame.height != frames[0].height ||
            channelDistance(frame.at(g.left + x, g.top + y), first) > 24) {
          changes.pixelsByCell[{x / g.cellWidth + 1, y / g.cellHeight + 1}].push_back(
              {x % g.cellWidth, y % g.cellHeight});
          break;
        }
    }
  return 0;
}

// The PC's cursor: a blinking underline at the program's cursor, and
// nothing else changing (at a wait without the cue).
int checkCursor(const Options& options, const testing::CoreRun& run, int wait,
                const std::vector<std::string>& paths) {
  Changes changes;
  if (const int status = readChanges(options, paths, changes); status != 0) return status;
  const console::Screen& screen = expectedScreen(run, wait);
  const std::pair<int, int> cursor{screen.column(), screen.row()};
  std::string others;
  for (const auto& [cell, pixels] : changes.pixelsByCell)
    if (cell != cursor) others += " " + place(cell.first, cell.second);
  const auto found = changes.pixelsByCell.find(cursor);
  if (found == changes.pixelsByCell.end()) {
    std::printf("the cursor at %s does not blink%s%s\n", place(cursor.first, cursor.second).c_str(),
                others.empty() ? "" : "; cells that change:", others.c_str());
    return 1;
  }
  int top = changes.grid.cellHeight, leftmost = changes.grid.cellWidth, rightmost = -1;
  for (const auto& [x, y] : found->second) {
    top = std::min(top, y);
    leftmost = std::min(leftmost, x);
    rightmost = std::max(rightmost, x);
  }
  const int height = changes.grid.cellHeight - top;
  const int width = rightmost - leftmost + 1;
  const bool underline =
      height * 3 <= changes.grid.cellHeight && width * 2 >= changes.grid.cellWidth;
  if (!underline || !others.empty()) {
    std::printf("the cursor at %s blinks, %d of %d pixel rows high and %d of %d wide (%s)%s%s\n",
                place(cursor.first, cursor.second).c_str(), height, changes.grid.cellHeight, width,
                changes.grid.cellWidth, underline ? "an underline" : "no underline",
                others.empty() ? "" : "; other cells change:", others.c_str());
    return 1;
  }
  if (options.cursorInItsCell) {
    // Each of its pixels shows, frame by frame, the cell's background or
    // its foreground, and the foreground in some frame.
    const std::uint8_t attribute = screen.at(cursor.first, cursor.second).attribute;
    const int foreground = attribute & 0x0F;
    const int background = console::backgroundOf(attribute);
    const Grid& g = changes.grid;
    std::set<int> seen;
    for (const auto& [x, y] : found->second)
      for (const Image& frame : changes.frames)
        seen.insert(pcColour(options, frame.at(g.left + (cursor.first - 1) * g.cellWidth + x,
                                               g.top + (cursor.second - 1) * g.cellHeight + y)));
    seen.erase(background);
    if (seen != std::set<int>{foreground}) {
      std::string shown;
      for (int colour : seen) shown += " " + std::to_string(colour);
      std::printf("the cursor at %s is drawn in%s, not in its cell's foreground %d\n",
                  place(cursor.first, cursor.second).c_str(), shown.c_str(), foreground);
      return 1;
    }
  }
  std::printf("a blinking underline at %s, %d of %d pixel rows%s\n",
              place(cursor.first, cursor.second).c_str(), height, changes.grid.cellHeight,
              options.cursorInItsCell ? ", in its cell's foreground" : "");
  return 0;
}

// Once the run is over, the terminal's own cursor is back: a block (as
// every terminal here has by default), blinking or steady, where the run
// left the cursor.
int checkOwnCursor(const Options& options, const testing::CoreRun& run, int wait,
                   const std::vector<std::string>& paths) {
  Changes changes;
  if (const int status = readChanges(options, paths, changes); status != 0) return status;
  const console::Screen& screen = expectedScreen(run, wait);
  const std::pair<int, int> cursor{screen.column(), screen.row()};
  const auto found = changes.pixelsByCell.find(cursor);
  if (found != changes.pixelsByCell.end()) {
    int top = changes.grid.cellHeight;
    for (const auto& [x, y] : found->second) top = std::min(top, y);
    const int height = changes.grid.cellHeight - top;
    std::printf("the terminal's cursor at %s blinks, %d of %d pixel rows high%s\n",
                place(cursor.first, cursor.second).c_str(), height, changes.grid.cellHeight,
                height * 2 > changes.grid.cellHeight ? ": its own block" : ", still an underline");
    return height * 2 > changes.grid.cellHeight ? 0 : 1;
  }
  // A steady block covers the cell with the cursor's colour.
  Image image;
  if (!readPpm(paths[0], image)) return 1;
  const ShownCell cell = readCell(image, changes.grid, cursor.first, cursor.second);
  const int background = console::backgroundOf(screen.at(cursor.first, cursor.second).attribute);
  const bool block = pcColour(options, cell.background) != background;
  std::printf("the terminal's cursor at %s is steady, %s\n",
              place(cursor.first, cursor.second).c_str(),
              block ? ("a block of " + hex(cell.background)).c_str() : "not a block");
  return block ? 0 : 1;
}

// The Enter cue: its glyphs come and go where the terminal blinks, and
// stay where it does not.
int checkCue(const Options& options, const testing::CoreRun& run, int wait,
             const std::vector<std::string>& paths) {
  Changes changes;
  if (const int status = readChanges(options, paths, changes); status != 0) return status;
  const console::Screen& screen = expectedScreen(run, wait);
  int blinking = 0, changing = 0;
  std::string others;
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& cell = screen.at(column, row);
      const bool changes_ = changes.pixelsByCell.count({column, row}) > 0;
      if (console::blinks(cell.attribute) && !blankGlyph(cell.glyph)) {
        ++blinking;
        changing += changes_ ? 1 : 0;
      } else if (changes_ && !(column == screen.column() && row == screen.row())) {
        others += " " + place(column, row);
      }
    }
  const bool blinks = changing == blinking && blinking > 0;
  const bool steady = changing == 0;
  const bool wanted = options.cue == "blinks" ? blinks : steady;
  std::printf("the cue: %d of its %d glyphs change%s%s\n", changing, blinking,
              others.empty() ? "" : "; other cells change:", others.c_str());
  return wanted && others.empty() ? 0 : 1;
}

int checkScript(const testing::CoreRun& run, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("no script at %s\n", path.c_str());
    return 1;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes == run.script) {
    std::printf("the script: the core's %zu bytes\n", bytes.size());
    return 0;
  }
  std::size_t at = 0;
  while (at < bytes.size() && at < run.script.size() && bytes[at] == run.script[at]) ++at;
  std::printf("the script (%zu bytes) differs from the core's (%zu) from byte %zu on\n",
              bytes.size(), run.script.size(), at);
  return 1;
}

bool parsePalette(const std::string& text, std::array<Rgb, 16>& palette) {
  if (text == "vga") {
    palette = kVga;
    return true;
  }
  std::stringstream in(text);
  std::string item;
  int count = 0;
  while (std::getline(in, item, ',')) {
    if (count == 16 || item.size() != 6) return false;
    palette[static_cast<std::size_t>(count++)] = static_cast<Rgb>(std::stoul(item, nullptr, 16));
  }
  return count == 16;
}

int usage() {
  std::fprintf(stderr,
               "usage: terminal_pixels [--date Y M D WEEKDAY] [--version MAJOR MINOR]\n"
               "  [--palette vga|C0,...,C15] [--cue blinks|steady|bright] [--cursor-in-its-cell]\n"
               "  cells WAIT FRAME | cursor WAIT FRAME... | cue WAIT FRAME... |\n"
               "  own-cursor WAIT FRAME... | script FILE\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t i = 0;
  try {
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
      if (args[i] == "--date" && i + 4 < args.size()) {
        options.date = {std::stoi(args[i + 1]), std::stoi(args[i + 2]), std::stoi(args[i + 3]),
                        std::stoi(args[i + 4])};
        i += 4;
      } else if (args[i] == "--version" && i + 2 < args.size()) {
        options.version = {static_cast<std::uint8_t>(std::stoi(args[i + 1])),
                           static_cast<std::uint8_t>(std::stoi(args[i + 2]))};
        i += 2;
      } else if (args[i] == "--palette" && i + 1 < args.size()) {
        if (!parsePalette(args[++i], options.palette)) return usage();
      } else if (args[i] == "--cue" && i + 1 < args.size()) {
        options.cue = args[++i];
      } else if (args[i] == "--cursor-in-its-cell") {
        options.cursorInItsCell = true;
      } else {
        return usage();
      }
    }
  } catch (const std::exception&) {
    return usage();
  }
  if (args.size() < i + 2) return usage();
  const std::string check = args[i];
  const testing::CoreRun run =
      testing::runCore(testing::mapleHillTyped(), options.version, options.date);
  if (check == "script") return checkScript(run, args[i + 1]);
  if (args.size() < i + 3) return usage();
  const int wait = std::atoi(args[i + 1].c_str());
  if (wait < 0 || wait > static_cast<int>(run.waits.size())) return usage();
  const std::vector<std::string> frames(args.begin() + static_cast<long>(i) + 2, args.end());
  if (check == "cells" && frames.size() == 1) return checkCells(options, run, wait, frames[0]);
  if (check == "cursor") return checkCursor(options, run, wait, frames);
  if (check == "cue") return checkCue(options, run, wait, frames);
  if (check == "own-cursor") return checkOwnCursor(options, run, wait, frames);
  return usage();
}
