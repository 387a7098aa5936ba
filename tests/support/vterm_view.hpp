// A real terminal emulator (libvterm) that reads bytes and shows cells.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "support/shown_cell.hpp"

struct VTerm;
struct VTermScreen;

namespace callwright::testing {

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
  bool cursorVisible() const { return cursor_.visible; }
  // The cursor's shape as last asked for (DECSCUSR): a block at first.
  enum class CursorShape { kBlock, kUnderline, kBar };
  CursorShape cursorShape() const { return cursor_.shape; }
  bool cursorBlinks() const { return cursor_.blinks; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // What the terminal sends for the keypad's 8: "8" in the keypad's
  // numeric mode, SS3 x in its application mode.
  std::string keypadEight();

 private:
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  struct Cursor {
    bool visible = true;
    CursorShape shape = CursorShape::kBlock;
    bool blinks = true;
  } cursor_;
  int columns_;
  int rows_;
};

}  // namespace callwright::testing
