/*
 * Plays queued keys back to the core: readKey records the screen and takes one key per call, and a
 * queued break becomes a flag that takeBreak reports once.
 */
#include "scripted/scripted_machine.hpp"

#include "errors/run_error.hpp"

namespace callwright::scripted {

void ScriptedMachine::typeKeys(const std::string& bytes) {
  // As unsigned char, byte 0xFF is queued as 255; sign-extended it would be -1, the same as
  // kBreak.
  for (char b : bytes) keys_.push_back(static_cast<unsigned char>(b));
}

void ScriptedMachine::pressBreak() {
  keys_.push_back(kBreak);
}

void ScriptedMachine::present(const console::Screen& screen) {
  frames.push_back(screen);
}

std::optional<std::uint8_t> ScriptedMachine::readKey(const console::Screen& screen) {
  present(screen);
  if (lineStart_) waits.push_back(screen);
  lineStart_ = false;
  if (keys_.empty()) {
    if (whenOut_ == WhenKeysRunOut::kEndTheRun) throw errors::stopped(outOfKeysExitCode);
    keys_.push_back('\r');
  }
  int key = keys_.front();
  keys_.pop_front();
  // A break leaves lineStart_ false, so the next read adds no entry to waits.
  if (key == kBreak) {
    breakPending_ = true;
    return std::nullopt;
  }
  lineStart_ = key == '\r';
  if (lineStart_) lineEnds.push_back(screen);
  return static_cast<std::uint8_t>(key);
}

bool ScriptedMachine::takeBreak() {
  bool pending = breakPending_;
  breakPending_ = false;
  return pending;
}

void ScriptedMachine::discardPendingKeys() {
  // Queued breaks count too; one already pending stays.
  discarded += keys_.size();
  keys_.clear();
}

console::Date ScriptedMachine::currentDate() {
  ++dateReads;
  return date;
}

console::OsVersion ScriptedMachine::osVersion() {
  ++versionReads;
  return version;
}

}  // namespace callwright::scripted
