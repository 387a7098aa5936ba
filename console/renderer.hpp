// Turns the cell screen into the bytes that make a terminal show it: only
// what changed since the last frame, colours only when they change, and the
// cheapest cursor moves.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.hpp"

namespace callwright::console {

enum class GlyphSet {
  kUtf8,   // every glyph of code page 437
  kAscii,  // plain ASCII look-alikes, for terminals with another 8-bit set
};

class Renderer {
 public:
  explicit Renderer(GlyphSet glyphs = GlyphSet::kUtf8) : glyphs_(glyphs) {}

  // The bytes that take the terminal from the last frame to this screen,
  // with the terminal's cursor left where the screen's cursor stands. The
  // first frame, and the first after invalidate(), clears the terminal and
  // paints every cell.
  std::string frame(const Screen& screen);
  // The terminal's content is no longer known (a resize, a notice shown).
  void invalidate() { valid_ = false; }

 private:
  void moveTo(std::string& out, int column, int row);
  void setPen(std::string& out, std::uint8_t attribute);
  void putGlyph(std::string& out, std::uint8_t glyph);
  std::size_t glyphBytes(std::uint8_t glyph) const;

  GlyphSet glyphs_;
  std::array<Cell, kColumns * kRows> shown_{};
  bool valid_ = false;
  // What the terminal is known to have now; 0 or -1 when unknown.
  int column_ = 0;  // 0 after column 80, where the terminal waits to wrap
  int row_ = 0;
  int pen_ = -1;
};

// The SGR colour code for a DOS colour: the ANSI order swaps blue with red
// and cyan with brown.
int ansiColour(int dosColour);

}  // namespace callwright::console
