/*
 * Converts PC bytes to Unicode glyphs or ASCII look-alikes, typed characters back to bytes, and
 * code points to UTF-8. Bytes 32-126 pass through unchanged; the others index a low and a high
 * table, with look-alike strings in the same order. byteOf searches only the high table, so it
 * does not undo glyphOf for bytes 0-31.
 */
#include "console/cp437.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace callwright::console {

namespace {

// Bytes 0-31 and 127-255; 32-126 are ASCII.
// clang-format off
constexpr std::array<char32_t, 32> kLow = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

// Byte b stands at index b - 127, so the order must not change: 0xE1 is 225 and finds its glyph at
// index 98.
constexpr std::array<char32_t, 129> kHigh = {
    U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0'};

// Look-alikes for bytes 0-31 and 127-255, in the same order as the tables.
constexpr std::string_view kLowAscii = " @@**** o0o0mf!!><|!PS_|^v><L-^v";
constexpr std::string_view kHighAscii =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ":%#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBrpEsutOOOdoe8n"
    "=+><()/=o.. n2# ";

// A character lost from or added to either string would shift the look-alikes after it, so the
// lengths are checked when compiling.
static_assert(kLowAscii.size() == 32);
static_assert(kHighAscii.size() == 129);
// clang-format on

}  // namespace

char32_t glyphOf(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  return kHigh[byte - 127u];
}

std::optional<std::uint8_t> byteOf(char32_t character) {
  if (character >= 32 && character < 127) return static_cast<std::uint8_t>(character);
  // Control characters and DEL have no typed byte; byte 127 is reached through its house glyph
  // instead.
  if (character < 128) return std::nullopt;
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    // For é the match is at index 3, which gives 127 + 3 = 130, or 0x82.
    if (kHigh[i] == character) return static_cast<std::uint8_t>(127 + i);
  }
  // Greek letters that the PC's glyphs stand for as well.
  if (character == U'β') return 0xE1;
  // Unicode has separate code points for the micro sign and the Greek mu, which look the same;
  // both end at this byte.
  if (character == U'μ') return 0xE6;
  return std::nullopt;
}

char asciiLookAlike(std::uint8_t byte) {
  if (byte < 32) return kLowAscii[byte];
  if (byte < 127) return static_cast<char>(byte);
  return kHighAscii[byte - 127u];
}

// The first byte tells the length and holds the top bits; each byte after it holds six more,
// highest first. U+2588 becomes E2 96 88.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace callwright::console
