// A machine that types given keys and has fixed start-up facts, for driving
// the program's core without a terminal: the tests, the README's pictures,
// the benchmarks and the fuzzers all run the core on it. It keeps the
// screen as it stood at each flush, at the start of each line read and at
// each Enter.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/machine.hpp"
#include "console/screen.hpp"

namespace callwright::scripted {

class ScriptedMachine : public console::Machine {
 public:
  // What a read finds when no key is left: the run ends (RunEnded with this
  // code), or every read from then on is Enter.
  enum class WhenKeysRunOut { kEndTheRun, kPressEnter };

  explicit ScriptedMachine(WhenKeysRunOut whenOut = WhenKeysRunOut::kEndTheRun)
      : whenOut_(whenOut) {}

  void typeKeys(const std::string& bytes);
  // The break key, pressed when the keys before it have been read.
  void pressBreak();
  // The break key, pressed while nothing is being read.
  void breakNow() { breakPending_ = true; }
  bool keysLeft() const { return !keys_.empty(); }

  void present(const console::Screen& screen) override;
  std::optional<std::uint8_t> readKey(const console::Screen& screen) override;
  void checkSignals() override {}
  bool takeBreak() override;
  void discardPendingKeys() override;
  console::Date currentDate() override;
  console::OsVersion osVersion() override;

  // A Wednesday, 1/5/1994, under version 5.0, unless a test says otherwise.
  console::Date date{1994, 1, 5, 3};
  console::OsVersion version{5, 0};
  // With kEndTheRun: the exit code of the RunEnded thrown when keys run out.
  int outOfKeysExitCode = 99;

  std::vector<console::Screen> frames;    // at each flush
  std::vector<console::Screen> waits;     // as each line read began: each wait and question
  std::vector<console::Screen> lineEnds;  // as each Enter was read
  int dateReads = 0;
  int versionReads = 0;
  std::size_t discarded = 0;  // keys dropped by discardPendingKeys

 private:
  static constexpr int kBreak = -1;  // stands for the break key among the keys
  WhenKeysRunOut whenOut_;
  std::deque<int> keys_;
  bool breakPending_ = false;
  bool lineStart_ = true;
};

}  // namespace callwright::scripted
