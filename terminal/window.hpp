// What a terminal window adds to the PC's screen: a size that may be too
// small for it (the notice, waiting for room, resizes) and typed bytes to
// be decoded into the PC's keys. The loop (terminal.cpp) asks it; a system
// whose screen is the PC's own (DOS) has a fixed one, and links none of
// the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "terminal/device.hpp"

namespace callwright::terminal {

class Window {
 public:
  virtual ~Window() = default;

  // At the start, until the window is at least 80x25 or the user leaves.
  virtual std::optional<StartRefusal> waitForRoom() = 0;
  // The window changed size (the device forgot what it showed): whether
  // the screen fits now. Where it does not, the notice is shown, and what
  // was typed is dropped.
  virtual bool fitsAfterResize() = 0;

  // Typed bytes, for the decoder.
  virtual void feed(const std::string& bytes) = 0;
  // A key decoded from them, if one is whole.
  virtual std::optional<std::uint8_t> nextKey() = 0;
  // The bytes so far end a key (a lone Esc is the Esc key now).
  virtual std::optional<std::uint8_t> keyEnds() = 0;
  // How long to wait for the rest of a key begun; none: no limit.
  virtual std::optional<Device::Millis> waitTime() = 0;
  // Forgets the bytes of a key begun.
  virtual void reset() = 0;
};

// The window of this system's terminal, on `device`.
std::unique_ptr<Window> openWindow(Device& device);

}  // namespace callwright::terminal
