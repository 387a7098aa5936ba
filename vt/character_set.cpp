#include "vt/character_set.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace callwright::vt {

using console::appendUtf8;
using console::asciiLookAlike;
using console::byteOf;
using console::glyphOf;

CharacterSet utf8CharacterSet() {
  CharacterSet set;
  for (int byte = 0; byte < 256; ++byte)
    appendUtf8(set.shown[static_cast<std::size_t>(byte)], glyphOf(static_cast<std::uint8_t>(byte)));
  return set;
}

CharacterSet asciiCharacterSet() {
  return eightBitCharacterSet([](unsigned char) -> std::optional<char32_t> { return std::nullopt; },
                              [](char32_t) -> std::optional<std::string> { return std::nullopt; });
}

namespace {

bool isControl(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

bool isControlByte(char byte) {
  return isControl(static_cast<unsigned char>(byte));
}

}  // namespace

CharacterSet eightBitCharacterSet(std::optional<char32_t> (*characterOf)(unsigned char),
                                  std::optional<std::string> (*bytesOf)(char32_t)) {
  CharacterSet set;
  set.utf8 = false;
  for (int value = 0; value < 256; ++value) {
    auto byte = static_cast<std::uint8_t>(value);
    auto index = static_cast<std::size_t>(value);
    // ASCII is ASCII in every set this program meets; the rest is asked.
    std::string shown(1, static_cast<char>(byte));
    bool showable = byte >= 32 && byte < 127;
    if (!showable) {
      if (auto bytes = bytesOf(glyphOf(byte))) {
        shown = *bytes;
        showable = true;
      }
    }
    // A control byte never goes out as a glyph: most terminals read 0x80
    // to 0x9F as C1 controls (0x90 starts a device control string)
    // whatever the set says they draw.
    if (showable && std::any_of(shown.begin(), shown.end(), isControlByte)) showable = false;
    set.shown[index] = showable ? shown : std::string(1, asciiLookAlike(byte));
    set.typed[index] = -1;
    if (value >= 128)
      if (auto character = characterOf(byte); character && !isControl(*character)) {
        set.character[index] = true;
        if (auto typed = byteOf(*character)) set.typed[index] = *typed;
      }
  }
  return set;
}

}  // namespace callwright::vt
