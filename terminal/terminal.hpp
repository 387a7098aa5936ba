// The terminal the program runs on: the console's keyboard and screen, the
// clock and the system's version. The loop that owns what a terminal does
// (painting once per batch of keys, the notice of a small window, dropping
// keys under it, the run's end) is written once, in terminal.cpp; each
// system gives it a device (device.hpp) in a file of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/machine.hpp"
#include "terminal/device.hpp"
#include "terminal/window.hpp"

namespace callwright::terminal {

class Terminal final : public console::Machine {
 public:
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes over the terminal the program was started from. A window smaller
  // than 80x25 is asked to grow; if it does not, a notice waits until the
  // user makes it larger or leaves. Returns nothing when the terminal is
  // ready, or why it cannot be used.
  std::optional<StartRefusal> open();

  void present(const console::Screen& screen) override;
  std::optional<std::uint8_t> readKey(const console::Screen& screen) override;
  void checkSignals() override;
  bool takeBreak() override;
  void discardPendingKeys() override;
  console::Date currentDate() override;
  console::OsVersion osVersion() override;

  // Shows the last frame (as far as the terminal still takes it) and gives
  // the terminal back exactly as it was found. Never fails.
  void finish(const console::Screen& screen);

 private:
  void handleResize(const console::Screen& screen);

  std::unique_ptr<Device> device_;
  std::unique_ptr<Window> window_;
  std::string keys_;       // keys read from a console that has keys, not yet taken
  bool tooSmall_ = false;  // the notice shows in place of the screen
};

}  // namespace callwright::terminal
