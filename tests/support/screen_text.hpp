// A readable text form of the 80x25 cell screen, for golden files: each row
// as its glyphs, then the same row as one letter per cell for its colours.
#pragma once

#include <string>

#include "console/screen.hpp"
#include "vt/renderer.hpp"

namespace callwright::testing {

// The letters for the colours that the screens use; any other attribute is
// written as '?'. The legend heads every screen text.
std::string screenText(const console::Screen& screen);
std::string colourLegend();

// What the screen shows from (column, row) on, as code page 437 bytes,
// going on at column 1 of the next row after column 80.
std::string textAt(const console::Screen& screen, int column, int row, std::size_t length);

// Reads a golden file, or writes it when CALLWRIGHT_UPDATE_GOLDENS=1.
std::string golden(const std::string& name, const std::string& actual);

}  // namespace callwright::testing
