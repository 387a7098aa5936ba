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

// The terminal's character set, both ways: the bytes it takes to show each
// code page 437 byte, and, for a set of single bytes, the code page 437 byte
// that each byte it sends stands for.
struct CharacterSet {
  std::array<std::string, 256> shown;
  // True for UTF-8, decoded by the key decoder itself; otherwise each byte
  // 128-255 is one character, looked up in `typed` (-1: none of the PC's).
  bool utf8 = true;
  std::array<std::int16_t, 256> typed{};
  // For a set of single bytes: the bytes 128-255 that are characters in it
  // (CP1251's 0x90 is a letter, KOI8-R's 0x80-0x9F draw boxes), so that
  // only the others are taken for C1 controls.
  std::array<bool, 256> character{};
  // For a set of characters of more than one byte that is not UTF-8 (Big5,
  // GBK, EUC-JP): the character that the bytes begin with, and how many
  // bytes it takes; 0 while they are too few to tell, -1 when they begin
  // no character. Where it is given, `typed` is not used.
  int (*decodeMultibyte)(const char* bytes, std::size_t size, char32_t& character) = nullptr;
};

// Every glyph of code page 437, in UTF-8.
CharacterSet utf8CharacterSet();
// Plain ASCII: look-alikes for every other glyph; no typed byte past 127.
CharacterSet asciiCharacterSet();
// A set that is not UTF-8: each byte through `characterOf` (nothing where
// the set has no such character) and each glyph through `bytesOf` (nothing
// where it cannot show it, and the ASCII look-alike is sent instead).
CharacterSet eightBitCharacterSet(std::optional<char32_t> (*characterOf)(unsigned char),
                                  std::optional<std::string> (*bytesOf)(char32_t));

}  // namespace callwright::console
