// What one system gives the terminal's loop: its output (bytes through a
// renderer, or cells), its events (bytes or keys typed, a resize, the break
// key, a stop), the window's size and a wait. When to paint, the notice of
// a small window, what becomes of keys under it and how a run ends are the
// loop's (terminal.cpp), the same on every system. Each system's file
// beside this one holds its device and nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/machine.hpp"
#include "console/screen.hpp"
#include "terminal/terminal_rules.hpp"
#include "vt/character_set.hpp"

namespace callwright::terminal {

// Why the run did not start: the sentence for standard error (if any) and
// the exit code.
struct StartRefusal {
  std::string sentence;
  int exitCode;
};

// One thing that happened while the loop waited, in the order it happened.
struct Event {
  enum class Kind {
    kBytes,    // bytes a terminal sent, for the key decoder
    kKey,      // a key as the PC's keyboard gives it (a console that has keys)
    kKeyEnds,  // the bytes so far end a key: a lone Esc is the Esc key now
    kResize,   // the window changed size
  };
  Kind kind;
  std::string bytes = {};
  std::uint8_t key = 0;
};

class Device {
 public:
  using Millis = std::chrono::milliseconds;

  virtual ~Device() = default;

  // The character set typed bytes are in.
  virtual vt::CharacterSet characters() const = 0;
  // 0 by 0 when the system cannot tell.
  virtual WindowSize size() = 0;

  // What changed on the screen since it was last shown.
  virtual void show(const console::Screen& screen) = 0;
  // Nothing is taken as shown any more: the window is `size` now.
  virtual void forgetShown(WindowSize size) = 0;
  // `text` alone in the window, in place of the screen ("" clears it).
  virtual void showNotice(const std::string& text) = 0;
  // The screen as far as a window of `size` (which may be too small) has
  // room for it.
  virtual void showLast(const console::Screen& screen, WindowSize size) = 0;
  // Asks the window to grow to at least 80x25; true where it may answer
  // with a resize within a moment.
  virtual bool askToGrow(WindowSize size) = 0;

  // Waits until something happens or `timeout` passes (none: no limit);
  // what happened, perhaps nothing. Ends the run when the terminal has
  // gone away.
  virtual std::vector<Event> wait(std::optional<Millis> timeout) = 0;
  // A resize noticed outside a wait (a signal), taken once.
  virtual bool takeResized() = 0;
  virtual bool breakPressed() = 0;
  // True once for each press of the break key.
  virtual bool takeBreak() = 0;
  // The exit code a stop asks for (a signal, the window closing); 0 none.
  virtual int stopCode() = 0;
  // Drops what was typed and not yet read.
  virtual void dropTyped() = 0;
  // The run is ending: a terminal that stops reading is not waited for.
  virtual void ending() = 0;
  // Gives the terminal back as it was found. Never fails; more than once
  // does nothing more.
  virtual void giveBack() = 0;

  virtual console::Date currentDate() = 0;
  virtual console::OsVersion osVersion() = 0;
};

// This system's device, having taken over the terminal the program was
// started from; nothing, with `refusal` set, where it cannot.
std::unique_ptr<Device> openDevice(StartRefusal& refusal);

}  // namespace callwright::terminal
