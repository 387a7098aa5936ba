// The keys of a Windows console, as its input records give them, turned
// into the keys the POSIX terminal delivers. Plain data in and out, so the
// table of cases runs on every system.
#pragma once

#include <cstdint>
#include <optional>

namespace callwright::terminal {

// The fields of a console key event that matter here.
struct ConsoleKey {
  bool down = true;
  std::uint16_t virtualKey = 0;  // VK_RETURN, VK_BACK, VK_ESCAPE, ...
  char16_t character = 0;        // UTF-16 code unit, 0 for none
  std::uint32_t controlState = 0;
};

// Control-key state bits, as the console reports them.
inline constexpr std::uint32_t kRightAltPressed = 0x0001;
inline constexpr std::uint32_t kLeftAltPressed = 0x0002;
inline constexpr std::uint32_t kRightCtrlPressed = 0x0004;
inline constexpr std::uint32_t kLeftCtrlPressed = 0x0008;

// Virtual-key codes of the keys the line editor knows by their code.
inline constexpr std::uint16_t kVirtualBack = 0x08;
inline constexpr std::uint16_t kVirtualReturn = 0x0D;
inline constexpr std::uint16_t kVirtualEscape = 0x1B;

// The PC's key for a console key event, or nothing for a key that is
// ignored (a key let go, a function or cursor key, Alt with a letter).
std::optional<std::uint8_t> keyFromConsole(const ConsoleKey& key);

}  // namespace callwright::terminal
