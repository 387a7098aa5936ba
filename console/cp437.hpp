// Code page 437: the PC's character set, to and from Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace callwright::console {

// The glyph that the PC shows for a byte (0 and 255 show as blanks).
char32_t glyphOf(std::uint8_t byte);

// The byte for a character a user typed: printable ASCII and the glyphs of
// bytes 127-255. Control-picture glyphs (bytes 1-31) are not typed
// characters, so they have no byte here.
std::optional<std::uint8_t> byteOf(char32_t character);

// A plain ASCII look-alike for terminals that cannot show the glyph.
char asciiLookAlike(std::uint8_t byte);

void appendUtf8(std::string& out, char32_t character);

}  // namespace callwright::console
