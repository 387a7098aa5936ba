// Bytes sent to paint the same sequence of frames: ours, a lower bound, and
// ncurses. Each frame is what the console flushed before a key read (and
// once at exit) in a fixed session.
#include <curses.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ncurses_cells.hpp"
#include "bench/session.hpp"
#include "console/cp437.hpp"
#include "vt/character_set.hpp"
#include "vt/renderer.hpp"

namespace {

using namespace callwright;
using console::Screen;

std::size_t glyphBytes(std::uint8_t glyph) {
  std::string s;
  console::appendUtf8(s, console::glyphOf(glyph));
  return s.size();
}

// The UTF-8 bytes of the glyphs of the cells that changed: nothing for
// colours or cursor moves. The first frame changes every cell.
std::size_t lowerBound(const Screen* before, const Screen& now) {
  std::size_t bytes = 0;
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column)
      if (before == nullptr || !(before->at(column, row) == now.at(column, row)))
        bytes += glyphBytes(now.at(column, row).glyph);
  return bytes;
}

class NcursesPainter {
 public:
  NcursesPainter() {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    // ncurses writes to the file's descriptor itself; its size counts the bytes.
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    screen_ = newterm("xterm-256color", out_, in_);
    set_term(screen_);
    start_color();
    bench::initDosPairs();
    std::fflush(out_);
  }
  ~NcursesPainter() {
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
  }
  // Bytes for this frame, from the last one (the first: from initialisation).
  std::size_t written() const {
    std::fflush(out_);
    struct stat info {};
    fstat(fileno(out_), &info);
    return static_cast<std::size_t>(info.st_size);
  }
  std::size_t paint(const Screen& screen) {
    std::size_t start = written();
    bench::putCells(screen);
    refresh();
    return written() - start;
  }

 private:
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
};

// An xterm-like terminal as the program paints it on a Unix system: by
// palette numbers, erases filling with the background, bold cleared after
// a bright colour, the PC's cursor asked for.
vt::TerminalTraits paletteTraits() {
  vt::TerminalTraits traits{vt::utf8CharacterSet(), true};
  traits.brightIsBold = true;
  traits.pcCursor = true;
  return traits;
}

// The bytes of a whole session painted by a renderer of these traits.
std::size_t paintedBytes(const std::vector<Screen>& frames, const vt::TerminalTraits& traits) {
  vt::Renderer renderer(traits);
  renderer.setTerminalWidth(80);
  std::size_t bytes = 0;
  for (const Screen& frame : frames) bytes += renderer.frame(frame).size();
  return bytes;
}

// The worked example's bytes by palette numbers, at most: 8,295, the
// bound set when bold came to be cleared and the PC's cursor asked for.
constexpr std::size_t kPalettePathBound = 8295;

// The worked example and the sessions as a Unix terminal is painted: by
// palette numbers (bold cleared after a bright colour, the PC's cursor asked
// for), by the VGA's 24-bit colours where COLORTERM says the terminal takes
// them, and on the Linux console. Returns the worked example's bytes by
// palette numbers.
std::size_t colourPaths() {
  std::printf("\n| session | palette numbers | 24-bit VGA colours | Linux console |\n");
  std::printf("|---|---|---|---|\n");
  std::size_t worked = 0;
  std::vector<bench::Session> list = {bench::mapleHill()};
  for (const bench::Session& session : bench::sessions()) list.push_back(session);
  for (const bench::Session& session : list) {
    std::vector<Screen> frames = bench::framesOf(session);
    const vt::TerminalTraits palette = paletteTraits();
    vt::TerminalTraits trueColour = palette;
    trueColour.trueColour = true;
    vt::TerminalTraits linuxConsole = palette;
    linuxConsole.pcCursor = false;
    linuxConsole.erasesWithoutBold = true;
    std::size_t palettePath = paintedBytes(frames, palette);
    std::printf("| %s | %zu | %zu | %zu |\n", session.name, palettePath,
                paintedBytes(frames, trueColour), paintedBytes(frames, linuxConsole));
    if (&session == &list.front()) worked = palettePath;
  }
  return worked;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  bool perFlush = argc > 1 && std::strcmp(argv[1], "--flushes") == 0;
  bool ok = true;
  std::size_t flushesOver = 0, totalsOver = 0;
  if (!perFlush) {
    std::printf(
        "| session | flushes | ours | lower bound | ncurses | ours / bound | flushes over ncurses "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|\n");
  }
  double worstRatio = 0;
  for (const bench::Session& session : bench::sessions()) {
    std::vector<Screen> frames = bench::framesOf(session);
    // xterm-256color, as ncurses is told: erases fill with the background.
    vt::Renderer renderer(paletteTraits());
    renderer.setTerminalWidth(80);
    NcursesPainter ncurses;
    std::size_t ours = 0, bound = 0, theirs = 0, worseFlushes = 0;
    if (perFlush) std::printf("%s\nflush  ours  lower-bound  ncurses\n", session.name);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      std::size_t o = renderer.frame(frames[i]).size();
      std::size_t b = lowerBound(i == 0 ? nullptr : &frames[i - 1], frames[i]);
      std::size_t n = ncurses.paint(frames[i]);
      ours += o;
      bound += b;
      theirs += n;
      if (o > n) ++worseFlushes;
      if (perFlush)
        std::printf("%5zu %5zu %12zu %8zu%s\n", i, o, b, n, o > n ? "  <- more than ncurses" : "");
    }
    double ratio = bound == 0 ? 0 : static_cast<double>(ours) / static_cast<double>(bound);
    std::printf("| %s | %zu | %zu | %zu | %zu | %.3f | %zu |\n", session.name, frames.size(), ours,
                bound, theirs, ratio, worseFlushes);
    ok = ok && worseFlushes == 0 && ours <= theirs && ratio <= 1.2;
    flushesOver += worseFlushes;
    if (ours > theirs) ++totalsOver;
    worstRatio = std::max(worstRatio, ratio);
  }
  const std::size_t worked = colourPaths();
  ok = ok && worked <= kPalettePathBound;
  // Each target with what this run measured.
  std::printf("\nTargets:\n\n");
  std::printf(
      "- at most ncurses's bytes on every flush and in total: %s (%zu flushes and %zu totals "
      "over)\n",
      flushesOver == 0 && totalsOver == 0 ? "met" : "MISSED", flushesOver, totalsOver);
  std::printf("- at most 1.2 times the lower bound in total: %s (%.3f times at most)\n",
              worstRatio <= 1.2 ? "met" : "MISSED", worstRatio);
  std::printf("- the worked example by palette numbers at most %zu bytes: %s (%zu)\n",
              kPalettePathBound, worked <= kPalettePathBound ? "met" : "MISSED", worked);
  std::printf("\ntargets %s\n", ok ? "met" : "NOT met");
  return ok ? 0 : 1;
}
