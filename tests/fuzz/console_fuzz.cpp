// Arbitrary terminal bytes through the key decoder and the line editor onto
// the cell screen. Holds: no crash or sanitizer report, the cursor always on
// the screen, no answer longer than 126 bytes, and a masked read that shows
// nothing but "*" (and the blanks of its own editing). Backspace never takes
// the cursor above column 1 of its row, so a line that is typed and rubbed
// out over and over walks down the screen and may scroll it: what stood
// before then shows some rows higher.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/console.hpp"
#include "console/key_decoder.hpp"
#include "scripted/scripted_platform.hpp"

namespace {

using namespace callwright::console;
using callwright::scripted::ScriptedPlatform;

// The keys the decoder makes of the bytes. The input arrives in bursts; a
// byte 0xFF marks the terminal going quiet.
std::string decodedKeys(std::string_view bytes) {
  KeyDecoder decoder;
  std::string keys;
  int now = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || static_cast<unsigned char>(bytes[i]) == 0xFF) {
      decoder.feed(bytes.substr(start, i - start), KeyDecoder::Millis{now});
      now += 100;
      while (auto key = decoder.next(KeyDecoder::Millis{now})) keys += static_cast<char>(*key);
      start = i + 1;
    }
  }
  return keys;
}

void check(bool condition) {
  if (!condition) std::abort();
}

// Whether every cell of `after` shows what `before` showed once scrolled up
// by some number of rows, or "*", or a blank.
bool showsOnlyStarsAndBlanksOver(const Screen& before, const Screen& after) {
  for (int scrolled = 0; scrolled < kRows; ++scrolled) {
    bool holds = true;
    for (int row = 1; holds && row <= kRows; ++row) {
      for (int column = 1; holds && column <= kColumns; ++column) {
        std::uint8_t glyph = after.at(column, row).glyph;
        std::uint8_t was = row + scrolled <= kRows ? before.at(column, row + scrolled).glyph : ' ';
        holds = glyph == was || glyph == '*' || glyph == ' ';
      }
    }
    if (holds) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned char modes = data[0];
  // Each line ends with Enter once the keys run out.
  ScriptedPlatform platform(ScriptedPlatform::WhenKeysRunOut::kPressEnter);
  platform.typeKeys(
      decodedKeys(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)));
  Console console(platform);
  for (int line = 0; line < 8 && (line == 0 || platform.keysLeft()); ++line) {
    const bool masked = (modes >> line) & 1;
    // Where the password is asked.
    console.moveCursor(45, 10);
    Screen before = console.screen();
    std::string answer = console.readLine(masked);
    check(answer.size() <= kLineLimit);
    for (char byte : answer) check(static_cast<unsigned char>(byte) >= 32);
    const Screen& after = console.screen();
    check(after.column() >= 1 && after.column() <= kColumns);
    check(after.row() >= 1 && after.row() <= kRows);
    if (masked) check(showsOnlyStarsAndBlanksOver(before, after));
  }
  return 0;
}
