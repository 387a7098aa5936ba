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
