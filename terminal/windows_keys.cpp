#include "terminal/windows_keys.hpp"

#include "console/cp437.hpp"

namespace callwright::terminal {

std::optional<std::uint8_t> keyFromConsole(const ConsoleKey& key) {
  if (!key.down) return std::nullopt;
  // By the virtual-key code: some consoles send Esc with no character.
  if (key.virtualKey == kVirtualEscape) return 27;
  if (key.virtualKey == kVirtualReturn) return 13;
  if (key.virtualKey == kVirtualBack) return 8;
  const char16_t c = key.character;
  if (c == 0) return std::nullopt;  // function, cursor and shift keys
  // Alt with a key is swallowed, as the POSIX terminal swallows ESC and a
  // key; AltGr (Ctrl with Right Alt) types its character.
  const bool ctrl = key.controlState & (kLeftCtrlPressed | kRightCtrlPressed);
  const bool alt = key.controlState & (kLeftAltPressed | kRightAltPressed);
  if (alt && !ctrl) return std::nullopt;
  if (c == 0x7F) return 8;                              // Ctrl-Backspace
  if (c < 0x20) return static_cast<std::uint8_t>(c);    // Ctrl-A, Ctrl-S, ...
  if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;  // half of a pair: none of the PC's
  return console::byteOf(static_cast<char32_t>(c));
}

}  // namespace callwright::terminal
