/*
 * Answers key reads from a scripted queue and keeps the screens each read was given. readKey takes
 * entries from the front. A queued break yields no key but raises the flag that takeBreak returns
 * and clears.
 */
#include "scripted/scripted_platform.hpp"

#include "errors/run_error.hpp"

namespace callwright::scripted {

void ScriptedPlatform::typeKeys(const std::string& bytes) {
  for (char b : bytes) keys_.push_back(static_cast<unsigned char>(b));
}

void ScriptedPlatform::pressBreak() {
  keys_.push_back(kBreak);
}

void ScriptedPlatform::present(const console::Screen& screen) {
  frames.push_back(screen);
}

std::optional<std::uint8_t> ScriptedPlatform::readKey(const console::Screen& screen) {
  present(screen);
  if (lineStart_) waits.push_back(screen);
  lineStart_ = false;
  if (keys_.empty()) {
    if (whenOut_ == WhenKeysRunOut::kEndTheRun)
      throw errors::RunEnded(outOfKeysExitCode, "the scripted keys ran out");
    // Queued rather than returned, so it goes through the code below as a typed Enter would and is
    // recorded in lineEnds.
    keys_.push_back('\r');
  }
  int key = keys_.front();
  keys_.pop_front();
  if (key == kBreak) {
    breakPending_ = true;
    // lineStart_ stays false here, so the read after a break adds no wait.
    return std::nullopt;
  }
  lineStart_ = key == '\r';
  if (lineStart_) lineEnds.push_back(screen);
  return static_cast<std::uint8_t>(key);
}

bool ScriptedPlatform::takeBreak() {
  bool pending = breakPending_;
  breakPending_ = false;
  return pending;
}

void ScriptedPlatform::discardPendingKeys() {
  discarded += keys_.size();
  keys_.clear();
}

console::Date ScriptedPlatform::currentDate() {
  ++dateReads;
  return date;
}

console::OsVersion ScriptedPlatform::osVersion() {
  ++versionReads;
  return version;
}

}  // namespace callwright::scripted
