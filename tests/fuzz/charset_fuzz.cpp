// The same as console_fuzz, for terminals that do not speak UTF-8: plain
// ASCII, a set of single bytes (ISO-8859-1), and a set of one or two bytes
// shaped like Big5 (a lead byte 0x81-0xFE, then a trail byte that may be an
// ASCII letter or a backslash). The first byte picks the set, the second
// says which lines are masked. Beyond console_check.hpp's invariants, no
// set makes more keys than bytes came.
#include <optional>

#include "console/cp437.hpp"
#include "fuzz/console_check.hpp"
#include "vt/character_set.hpp"

namespace {

using namespace callwright;

std::optional<char32_t> latin1Character(unsigned char byte) {
  return byte;
}

std::optional<std::string> latin1Bytes(char32_t glyph) {
  if (glyph > 0xFF) return std::nullopt;
  return std::string(1, static_cast<char>(glyph));
}

// Two-byte characters: an odd lead byte gives the glyph of its trail byte
// (so some stand for code page 437 characters), an even one a character
// the PC lacks.
int twoByteCharacter(const char* bytes, std::size_t size, char32_t& character) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x81 || lead == 0xFF) return -1;
  if (size < 2) return 0;
  auto trail = static_cast<unsigned char>(bytes[1]);
  if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return -1;
  character = (lead & 1) != 0 ? console::glyphOf(trail) : char32_t{0x4E00} + trail;
  return 2;
}

vt::CharacterSet setFor(unsigned char choice) {
  switch (choice % 3) {
    case 0:
      return vt::asciiCharacterSet();
    case 1:
      return vt::eightBitCharacterSet(latin1Character, latin1Bytes);
    default: {
      vt::CharacterSet set = vt::eightBitCharacterSet(latin1Character, latin1Bytes);
      set.decodeMultibyte = twoByteCharacter;
      return set;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  vt::CharacterSet set = setFor(data[0]);
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string keys = fuzzing::decodedKeys(set, bytes);
  fuzzing::check(keys.size() <= bytes.size());
  fuzzing::readLines(keys, data[1]);
  return 0;
}
