// The text console that every screen and the interview draw through: the
// cell screen, the current colours, and line input with the PC's editing keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/machine.hpp"
#include "console/screen.hpp"

namespace callwright::console {

// The longest line that readLine takes; the buffer also holds its CR LF.
inline constexpr std::size_t kLineLimit = 126;

class Console {
 public:
  explicit Console(Machine& machine) : machine_(machine) {}

  const Screen& screen() const { return screen_; }

  void setColourMode() { screen_.setColourMode(); }
  void clearScreen() { screen_.clearScreen(); }
  void moveCursor(int column, int row) { screen_.moveCursor(column, row); }
  void setForeground(int colour) { screen_.setForeground(colour); }
  void setBackground(int colour) { screen_.setBackground(colour); }

  void writeText(std::string_view text);
  void writeText(char character) { writeText(std::string_view(&character, 1)); }
  void writeNumber(unsigned number);  // plain decimal, no padding
  // Reads one line with echo and the editing keys; a masked read echoes "*".
  std::string readLine(bool masked = false);

  Date currentDate() { return machine_.currentDate(); }
  OsVersion osVersion() { return machine_.osVersion(); }

  // Shows the screen as it stands now.
  void present() { machine_.present(screen_); }

 private:
  // The break key and signals are noticed at each key read and screen write.
  void checkInterrupts();
  std::uint8_t readKey();
  void dropCharacter(std::size_t& length);
  bool recallCharacter(std::size_t& length, bool masked);

  Machine& machine_;
  Screen screen_;
  // Lasts from one readLine to the next: what stands past the line's end can
  // be taken back with Ctrl-D and Ctrl-F.
  std::array<std::uint8_t, kLineLimit + 2> lineBuffer_{};
};

}  // namespace callwright::console
