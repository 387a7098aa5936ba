// The real terminal: the one piece of the console that talks to the system.
// It puts the controlling terminal into raw mode, turns its bytes into keys,
// paints the cell screen on it, and gives it back exactly as it was found on
// every way out, crashes included.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <variant>

#include "console/key_decoder.hpp"
#include "console/platform.hpp"
#include "console/renderer.hpp"

namespace callwright::console {

class Terminal final : public Platform {
 public:
  // Opens the controlling terminal and takes it over; when there is none, or
  // it is smaller than 80x25, returns the sentence that tells the user so.
  static std::variant<std::unique_ptr<Terminal>, std::string> open();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const Screen& screen) override;
  std::optional<std::uint8_t> readKey(const Screen& screen) override;
  void checkSignals() override;
  bool takeBreak() override;
  void discardPendingKeys() override;
  Date currentDate() override;
  OsVersion osVersion() override;

  // Shows the last frame (as far as the terminal still takes it) and gives
  // the terminal back. Never fails.
  void finish(const Screen& screen);

 private:
  Terminal(int fd, TerminalTraits traits);
  void writeAll(const std::string& bytes);
  void handleResize(const Screen& screen);

  int fd_;
  KeyDecoder decoder_;
  Renderer renderer_;
  bool tooSmall_ = false;
};

// Which glyphs the user's locale can show.
GlyphSet glyphSetForLocale();

// Whether a terminal of this TERM fills erased cells with the current
// background. Only families known to do so; any other erases are not used.
bool erasesWithBackground(const char* term);

// The kernel's release as a version: "6.1.0-13-amd64" is 6.1.
OsVersion versionFromRelease(const char* release);

}  // namespace callwright::console
