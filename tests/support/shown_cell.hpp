// One cell as a terminal shows it, read back from an emulator or a
// multiplexer's screen.
#pragma once

namespace callwright::testing {

// One cell as the terminal shows it, with DOS colour numbers.
struct ShownCell {
  char32_t glyph = U' ';
  int foreground = -1;  // 0-15; -1 for the terminal's default, -2 for anything else
  int background = -1;  // 0-7 (8-15 if a bright background was sent); -1 default
  bool blink = false;
  bool operator==(const ShownCell&) const = default;
};

}  // namespace callwright::testing
