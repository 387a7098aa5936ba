/*
 * Models a text screen as a grid of cells with a cursor and a current attribute. Each byte written
 * takes that attribute and advances the cursor, wrapping at the right edge and scrolling at the
 * bottom, so colours must be set before the text or clearing they apply to.
 */
#include "console/screen.hpp"

#include <algorithm>

namespace callwright::console {

void Screen::setColourMode() {
  attribute_ = kStartupAttribute;
  clearScreen();
}

void Screen::clearScreen() {
  cells_.fill(Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
}

void Screen::moveCursor(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
}

void Screen::setForeground(int colour) {
  colour &= 0xFF;  // the colour is a byte
  // Any high bit turns into the blink bit: 30 becomes 14 + 128 = 142, blinking yellow.
  if ((colour & 0xF0) != 0) colour = (colour & 0x0F) + 128;
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x8F));
}

void Screen::setBackground(int colour) {
  // Three bits are kept so that the blink bit above them survives; 12 sets background 4.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Screen::put(std::uint8_t byte) {
  cells_[index(column_, row_)] = Cell{byte, attribute_};
  // The wrap is immediate, so filling the bottom right cell scrolls the screen at once.
  if (++column_ > kColumns) {
    column_ = 1;
    lineFeed();
  }
}

void Screen::write(std::string_view bytes) {
  for (char byte : bytes) put(static_cast<std::uint8_t>(byte));
}

void Screen::newLine() {
  column_ = 1;
  lineFeed();
}

void Screen::cursorLeft() {
  if (column_ > 1) --column_;
}

void Screen::lineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // Scroll up one row; the new bottom row is blank in the current colours.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
}

}  // namespace callwright::console
