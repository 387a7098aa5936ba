// The terminal the program runs on: the console's keyboard and screen, the
// clock and the system's version. Each operating system has its own file
// for it beside this one; what does not depend on the system is in
// terminal_rules.hpp.
#pragma once

#include <optional>
#include <string>

#include "console/platform.hpp"
#include "records/owned.hpp"

namespace callwright::terminal {

class Terminal final : public console::Platform {
 public:
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Why the run did not start: the sentence for standard error (if any)
  // and the exit code.
  struct Refusal {
    std::string sentence;
    int exitCode;
  };

  // Takes over the terminal the program was started from. A window smaller
  // than 80x25 is asked to grow; if it does not, a notice waits until the
  // user makes it larger or leaves. Returns nothing when the terminal is
  // ready, or why it cannot be used.
  std::optional<Refusal> open();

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
  // What each system keeps of the terminal it runs on, in its own file.
  struct State;
  Owned<State> state_;
};

}  // namespace callwright::terminal
