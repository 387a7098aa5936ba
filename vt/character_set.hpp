// A terminal's character set, both ways: the bytes it takes to show each
// of the PC's glyphs, and the PC's byte that each byte it sends stands for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace callwright::vt {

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

}  // namespace callwright::vt
