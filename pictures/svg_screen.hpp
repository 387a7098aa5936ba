// The cell screen as an SVG picture in the PC's colours and glyphs.
#pragma once

#include <string>

#include "console/screen.hpp"

namespace callwright::pictures {

std::string svgOf(const console::Screen& screen);

}  // namespace callwright::pictures
