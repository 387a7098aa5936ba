/*
 * Wraps a libvterm terminal so that tests can feed it bytes and read back cells, text and cursor
 * in DOS colours and 1-based positions. Bytes given to feed change libvterm's screen, which the
 * readers query afresh each time; cursor visibility, blink and shape instead arrive through a
 * callback that stores them in cursor_.
 */
#include "support/vterm_view.hpp"

#include <vterm.h>

#include "console/cp437.hpp"

namespace callwright::testing {

namespace {

// ANSI colour index to DOS colour number: the two orders swap blue with red
// and cyan with brown.
int dosColour(const VTermColor& colour, bool foreground) {
  // Tested first, because libvterm marks a default colour with a flag beside an ordinary RGB or
  // indexed value.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_RGB(&colour)) {
    // A 24-bit colour that is exactly one of the VGA's is that colour.
    static constexpr unsigned char kVga[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    for (int dos = 0; dos < 16; ++dos)
      if (colour.rgb.red == kVga[dos][0] && colour.rgb.green == kVga[dos][1] &&
          colour.rgb.blue == kVga[dos][2])
        return dos;
    return -2;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  static constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int index = colour.indexed.idx;
  if (index >= 16) return -2;
  // Index 9 gives 9 % 8 = 1, mapped to 4, plus 8 for bright: 12, the same number that the table
  // above gives for 255, 85, 85.
  return kAnsiToDos[index % 8] + (index >= 8 ? 8 : 0);
}

template <typename Cursor>
int onTermProp(VTermProp prop, VTermValue* value, void* user) {
  // The same pointer that the constructor registers with the callbacks.
  auto& cursor = *static_cast<Cursor*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) cursor.visible = value->boolean != 0;
  if (prop == VTERM_PROP_CURSORBLINK) cursor.blinks = value->boolean != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) {
    using Shape = decltype(cursor.shape);
    cursor.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? Shape::kUnderline
                   : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? Shape::kBar
                                                                      : Shape::kBlock;
  }
  return 1;
}

}  // namespace

VtermView::VtermView(int columns, int rows) : columns_(columns), rows_(rows) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer to this table, so it must outlive the constructor. It is registered
  // before the reset, so that the cursor properties set by the reset reach cursor_ too.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = onTermProp<Cursor>;
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_);
  vterm_screen_reset(screen_, 1);
}

VtermView::~VtermView() {
  vterm_free(vterm_);
}

void VtermView::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void VtermView::resize(int columns, int rows) {
  // Kept in step with libvterm, as textAt uses the width for its bound.
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vterm_, rows, columns);
}

ShownCell VtermView::cell(int column, int row) const {
  VTermScreenCell raw{};
  // libvterm counts from 0 and takes the row first.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  ShownCell shown;
  // A cell never written holds 0 and reads as a space.
  shown.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  shown.foreground = dosColour(raw.fg, true);
  shown.background = dosColour(raw.bg, false);
  shown.blink = raw.attrs.blink != 0;
  return shown;
}

std::string VtermView::textAt(int column, int row, int length) const {
  std::string text;
  // Stops at the right edge: 5 cells from column 78 of 80 give 3.
  for (int c = column; c < column + length && c <= columns_; ++c)
    console::appendUtf8(text, cell(c, row).glyph);
  return text;
}

std::string VtermView::rowText(int row) const {
  return textAt(1, row, columns_);
}

// Gives the bytes the terminal sends for keypad 8, which depend on the keypad mode the program has
// set. Replies already queued are drained first, so that they do not mix with the key's own bytes.
std::string VtermView::keypadEight() {
  char drained[256];
  while (vterm_output_read(vterm_, drained, sizeof drained) > 0) {
  }
  vterm_keyboard_key(vterm_, VTERM_KEY_KP_8, VTERM_MOD_NONE);
  char sent[64];
  std::size_t length = vterm_output_read(vterm_, sent, sizeof sent);
  return std::string(sent, length);
}

std::pair<int, int> VtermView::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return {pos.col + 1, pos.row + 1};
}

}  // namespace callwright::testing
