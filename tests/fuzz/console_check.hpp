// What every console fuzzer holds: arbitrary terminal bytes through a key
// decoder for some character set and the line editor onto the cell screen.
// No crash or sanitizer report, the cursor always on the screen, no answer
// longer than 126 bytes or holding a control byte, and a masked read that
// shows nothing but "*" (and the blanks of its own editing). Backspace never
// takes the cursor above column 1 of its row, so a line that is typed and
// rubbed out over and over walks down the screen and may scroll it: what
// stood before then shows some rows higher.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "scripted/scripted_machine.hpp"
#include "vt/character_set.hpp"
#include "vt/key_decoder.hpp"

namespace callwright::fuzzing {

inline void check(bool condition) {
  if (!condition) std::abort();
}

// The keys the decoder makes of the bytes. The input arrives in bursts; a
// byte 0xFF marks the terminal going quiet.
inline std::string decodedKeys(const vt::CharacterSet& set, std::string_view bytes) {
  vt::KeyDecoder decoder(set);
  std::string keys;
  int now = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || static_cast<unsigned char>(bytes[i]) == 0xFF) {
      decoder.feed(bytes.substr(start, i - start), vt::KeyDecoder::Millis{now});
      check(decoder.held() <= bytes.size());
      now += 100;
      while (auto key = decoder.next(vt::KeyDecoder::Millis{now})) keys += static_cast<char>(*key);
      start = i + 1;
    }
  }
  return keys;
}

// Whether every cell of `after` shows what `before` showed once scrolled up
// by some number of rows, or "*", or a blank.
inline bool showsOnlyStarsAndBlanksOver(const console::Screen& before,
                                        const console::Screen& after) {
  using console::kColumns;
  using console::kRows;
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

// Up to eight lines read from the keys; bit n of `masked` masks line n.
inline void readLines(const std::string& keys, unsigned char masked) {
  // Each line ends with Enter once the keys run out.
  scripted::ScriptedMachine machine(scripted::ScriptedMachine::WhenKeysRunOut::kPressEnter);
  machine.typeKeys(keys);
  console::Console console(machine);
  for (int line = 0; line < 8 && (line == 0 || machine.keysLeft()); ++line) {
    const bool mask = (masked >> line) & 1;
    // Where the password is asked.
    console.moveCursor(45, 10);
    console::Screen before = console.screen();
    std::string answer = console.readLine(mask);
    check(answer.size() <= console::kLineLimit);
    for (char byte : answer) check(static_cast<unsigned char>(byte) >= 32);
    const console::Screen& after = console.screen();
    check(after.column() >= 1 && after.column() <= console::kColumns);
    check(after.row() >= 1 && after.row() <= console::kRows);
    if (mask) check(showsOnlyStarsAndBlanksOver(before, after));
  }
}

}  // namespace callwright::fuzzing
