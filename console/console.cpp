/*
 * Reads edited lines and writes text, checking for signals and the break key before each key read
 * and text write. Typed bytes go both to the screen and to lineBuffer_, which outlives the call so
 * that an earlier line can be recalled.
 */
#include "console/console.hpp"

#include "errors/run_error.hpp"

namespace callwright::console {

namespace {

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kCtrlD = 4;
constexpr std::uint8_t kCtrlF = 6;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kCtrlS = 19;
constexpr std::uint8_t kEscape = 27;

}  // namespace

void Console::checkInterrupts() {
  machine_.checkSignals();
  if (!machine_.takeBreak()) return;
  // Keys typed before the break are dropped, and ^C is presented before the run ends, since
  // nothing later here would show it.
  machine_.discardPendingKeys();
  screen_.write("^C");
  screen_.newLine();
  machine_.present(screen_);
  errors::endRun(errors::ended(errors::End::kBreak));
}

void Console::writeText(std::string_view text) {
  checkInterrupts();
  screen_.write(text);
}

void Console::writeNumber(unsigned number) {
  writeText(std::to_string(number));
}

std::uint8_t Console::readKey() {
  for (;;) {
    checkInterrupts();
    // An empty result means a break or signal is waiting, so the loop goes back to
    // checkInterrupts.
    if (auto key = machine_.readKey(screen_)) return *key;
  }
}

// Only the length shrinks: the byte stays in lineBuffer_, where Ctrl-D can bring it back.
void Console::dropCharacter(std::size_t& length) {
  if (length == 0) return;
  --length;
  screen_.cursorLeft();
  screen_.put(' ');
  screen_.cursorLeft();
}

bool Console::recallCharacter(std::size_t& length, bool masked) {
  // Recall stops at the CR that ended the earlier line, or at a zero never typed over. After
  // HELLO, typing J and then Ctrl-F gives JELLO.
  if (length >= kLineLimit || lineBuffer_[length] < 32) return false;
  screen_.put(masked ? '*' : lineBuffer_[length]);
  ++length;
  return true;
}

std::string Console::readLine(bool masked) {
  std::size_t length = 0;
  for (;;) {
    std::uint8_t key = readKey();
    switch (key) {
      case kEnter: {
        // length is at most 126, so the LF lands at index 127 at the furthest, the buffer's last.
        lineBuffer_[length] = '\r';
        lineBuffer_[length + 1] = '\n';
        screen_.newLine();
        std::string line(lineBuffer_.begin(), lineBuffer_.begin() + static_cast<long>(length));
        // Nothing of a password may be called back at the next question.
        if (masked) lineBuffer_.fill(0);
        return line;
      }
      case kBackspace:
      case kCtrlS:
        dropCharacter(length);
        break;
      case kEscape:
      case kCtrlA:
        while (length > 0) dropCharacter(length);
        break;
      case kCtrlD:
        recallCharacter(length, masked);
        break;
      case kCtrlF:
        while (recallCharacter(length, masked)) {
        }
        break;
      default:
        if (key >= 32 && length < kLineLimit) {
          lineBuffer_[length++] = key;
          screen_.put(masked ? '*' : key);
        }
        break;
    }
  }
}

}  // namespace callwright::console
