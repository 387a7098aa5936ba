// A real terminal emulator (libvterm) that reads bytes and shows cells.
#pragma once

#include <string>
#include <string_view>
#include <utility>

struct VTerm;
struct VTermScreen;

namespace callwright::testing {

// One cell as the terminal shows it, with DOS colour numbers.
struct ShownCell {
  char32_t glyph = U' ';
  int foreground = -1;  // 0-15; -1 for the terminal's default, -2 for anything else
  int background = -1;  // 0-7 (8-15 if a bright background was sent); -1 default
  bool blink = false;
  bool operator==(const ShownCell&) const = default;
};

class VtermView {
 public:
  VtermView(int columns, int rows);
  ~VtermView();
  VtermView(const VtermView&) = delete;
  VtermView& operator=(const VtermView&) = delete;

  void feed(std::string_view bytes);
  void resize(int columns, int rows);

  // 1-based column and row.
  ShownCell cell(int column, int row) const;
  std::string rowText(int row) const;                         // UTF-8, blanks kept
  std::string textAt(int column, int row, int length) const;  // `length` cells as UTF-8
  std::pair<int, int> cursor() const;                         // (column, row)
  bool cursorVisible() const { return cursorVisible_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  int columns_;
  int rows_;
};

}  // namespace callwright::testing
