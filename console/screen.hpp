// The PC's text screen as plain data: 80x25 cells of a code page 437 byte and
// a DOS attribute, one cursor and the current attribute, with the rules by
// which writing moves the cursor, wraps and scrolls. No terminal is involved.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace callwright::console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// A DOS attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
inline constexpr std::uint8_t kStartupAttribute = 0x07;  // LightGray on Black

constexpr int foregroundOf(std::uint8_t attribute) {
  return attribute & 0x0F;
}
constexpr int backgroundOf(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
constexpr bool blinks(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = kStartupAttribute;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  // Columns 1-80, rows 1-25.
  const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
  int column() const { return column_; }
  int row() const { return row_; }
  std::uint8_t attribute() const { return attribute_; }

  // 80x25 colour text: blank screen, cursor home, start-up colours.
  void setColourMode();
  // Every cell blank in the current colours; cursor home.
  void clearScreen();
  // Ignored outside the screen.
  void moveCursor(int column, int row);
  // Any of bits 4-7 set makes c (c and 15) + 128: a blinking foreground.
  void setForeground(int colour);
  // Only colours 0-7 show as a background: c and 7.
  void setBackground(int colour);

  // Puts one byte at the cursor in the current colours and moves right;
  // past column 80 to column 1 of the next row, past row 25 with a scroll.
  void put(std::uint8_t byte);
  void write(std::string_view bytes);
  // CR LF: column 1 of the next row, scrolling on row 25.
  void newLine();
  // One column left, but not past column 1.
  void cursorLeft();

 private:
  static std::size_t index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  void lineFeed();

  std::array<Cell, kColumns * kRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  std::uint8_t attribute_ = kStartupAttribute;
};

}  // namespace callwright::console
