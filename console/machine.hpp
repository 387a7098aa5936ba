// What the console needs from the machine it runs on: a keyboard, a way to
// show the screen, the clock and the system's version. The real terminal
// implements it; tests give a scripted one.
#pragma once

#include <cstdint>
#include <optional>

#include "console/screen.hpp"

namespace callwright::console {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  int dayOfWeek = 0;  // 0 = Sunday ... 6 = Saturday
};

struct OsVersion {
  int major = 0;  // 0-255
  int minor = 0;  // 0-255
};

class Machine {
 public:
  virtual ~Machine() = default;

  // Sends what changed on the screen since the last call.
  virtual void present(const Screen& screen) = 0;
  // Returns the next key as the PC's keyboard gives it (a character 1-255,
  // 8 Backspace, 13 Enter, 27 Esc, ...), showing the screen before it waits
  // for one; keys already typed are taken without showing each.
  // Returns nothing when the break key or a signal needs attention.
  virtual std::optional<std::uint8_t> readKey(const Screen& screen) = 0;
  // Ends the run (throws RunEnded) when a signal asked it to stop.
  virtual void checkSignals() = 0;
  // True once for each press of the break key.
  virtual bool takeBreak() = 0;
  // Drops whatever was typed and not yet read.
  virtual void discardPendingKeys() = 0;

  virtual Date currentDate() = 0;
  virtual OsVersion osVersion() = 0;
};

}  // namespace callwright::console
