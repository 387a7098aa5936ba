// Turns the cell screen into the bytes that make a terminal show it, as few
// as it can: only what changed since the last frame, colours only when they
// change and by the shortest code, the cheapest cursor move or none, runs of
// blanks erased in one code where the terminal fills erased cells with the
// current background, and the terminal's own scrolling when the whole
// screen has moved up. A blank's foreground, which shows nowhere but under
// the cursor, is not sent for it, and a row's last few cells in other
// colours wait to be painted with others of theirs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "vt/character_set.hpp"
#include "vt/shown_rows.hpp"

namespace callwright::vt {

using console::Screen;

struct TerminalTraits {
  CharacterSet characters = utf8CharacterSet();
  // Erasing fills cells with the current background ("bce"); without it,
  // erased cells take the terminal's default colours and blanks are sent.
  bool erasesWithBackground = false;
  // The terminal may take a bright foreground (90-97) as bold and the
  // colour, with bold kept until it is cleared (22 or 0), as the Linux
  // console does: a normal foreground after a bright one clears bold.
  bool brightIsBold = false;
  // Erasing fills cells with the current colours but not bold, as the
  // Linux console does: an erased cell under a bright pen shows the normal
  // colour, which only the cursor, drawn in the cell's foreground, shows.
  bool erasesWithoutBold = false;
  // The terminal takes 24-bit colours: the PC's sixteen are sent as the
  // VGA's own values, whatever the terminal's palette.
  bool trueColour = false;
  // The PC's cursor, a blinking underline, is asked for with each
  // whole-screen paint (DECSCUSR 3); the terminal's own shape is put back
  // by whoever gives the terminal back.
  bool pcCursor = false;
  // A Unix terminal, its output processing off: a line feed moves straight
  // down; on an 80-column window a glyph written after column 80 goes to
  // the next row's first column (autowrap, turned on with each whole-screen
  // paint); and a blank away from the cursor may be drawn in any
  // foreground, as it shows none. The Windows console is painted as it
  // always was, without these.
  bool unixTerminal = true;
};

class Renderer {
 public:
  explicit Renderer(TerminalTraits traits = {}) : traits_(traits) {}

  // The bytes that take the terminal from the last frame to this screen,
  // with the terminal's cursor left where the screen's cursor stands. The
  // first frame, and the first after invalidate(), clears the terminal and
  // paints every cell.
  std::string frame(const Screen& screen);
  // The whole screen, as much of it as fits a window smaller than 80x25,
  // from its top left; the cursor where the screen's stands, or as near as
  // the window allows. What the terminal shows is not known afterwards.
  std::string clippedFrame(const Screen& screen, int columns, int rows);
  // A notice in place of the screen, on a window too small for it: the
  // terminal's default colours, cleared, the text from the top left. What
  // the terminal shows is not known afterwards.
  std::string notice(std::string_view text) {
    invalidate();
    return "\x1b[0m\x1b[2J\x1b[H" + std::string(text);
  }
  // The terminal's content is no longer known (a resize, a notice shown).
  void invalidate() { valid_ = false; }
  // The terminal's width, where known. Erases that reach the end of a line
  // or fill scrolled-in rows are used only when it is exactly 80 columns.
  void setTerminalWidth(int columns) { exactWidth_ = columns == kColumns; }

 private:
  bool asksForSevenBitReplies() const;
  bool anyForeground(const Screen& screen, int column, int row) const;
  bool fits(const Screen& screen, int column, int row, int pen) const;
  int penFor(const Screen& screen, int column, int row) const;
  bool shows(const Screen& screen, int column, int row) const;
  void remember(const Screen& screen, int column, int row);
  void rememberErased(const Screen& screen, int column, int row);
  std::uint8_t erasedAttribute(std::uint8_t pen) const;
  bool erasable(const Screen& screen, int column, int row) const;
  void scrollIfMovedUp(std::string& out, const Screen& screen);
  void paintRow(std::string& out, const Screen& screen, int row);
  struct Place {
    int column, row;
  };
  void paintCell(std::string& out, const Screen& screen, int column, int row);
  int lastRunInOtherColours(const Screen& screen, int column, int row) const;
  void paintDeferred(std::string& out, const Screen& screen);
  void moveTo(std::string& out, int column, int row);
  bool wrapsTo(int column, int row) const;
  void setPen(std::string& out, std::uint8_t attribute);
  std::string colourCode(int dosColour, bool foreground) const;
  void putGlyph(std::string& out, std::uint8_t glyph);
  std::size_t glyphBytes(std::uint8_t glyph) const;

  TerminalTraits traits_;
  ShownRows shown_;  // what the terminal shows
  bool valid_ = false;
  bool exactWidth_ = false;
  // The terminal's cursor: 0 when unknown; column 0 with a known row after
  // column 80, where the terminal waits to wrap.
  int column_ = 0;
  int row_ = 0;
  int pen_ = -1;                 // the attribute the terminal draws with; -1 when unknown
  std::vector<Place> deferred_;  // cells this frame paints last
};

}  // namespace callwright::vt
