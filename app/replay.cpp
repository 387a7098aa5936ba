/*
 * Drives runProgram with a Platform that takes its keys from a queue and stores a copy of the
 * screen at each present and key read. The date and version are fixed by the caller, so they do
 * not vary with the machine or the day.
 */
#include "app/replay.hpp"

#include <deque>

#include "app/program.hpp"
#include "console/run_error.hpp"

namespace callwright {

namespace {

class ReplayPlatform : public console::Platform {
 public:
  ReplayPlatform(const std::string& keys, console::Date date, console::OsVersion version)
      : keys_(keys.begin(), keys.end()), date_(date), version_(version) {}

  void present(const console::Screen& screen) override { replay.frames.push_back(screen); }
  std::optional<std::uint8_t> readKey(const console::Screen& screen) override {
    present(screen);
    // lineStart_ is true at first and after each Enter, so a screen is kept here once per line,
    // before the line's first key is taken.
    if (lineStart_) replay.waits.push_back(screen);
    if (keys_.empty()) throw console::RunEnded(1, "the replay ran out of keys");
    auto key = static_cast<std::uint8_t>(keys_.front());
    keys_.pop_front();
    lineStart_ = key == '\r';
    if (lineStart_) replay.lineEnds.push_back(screen);
    return key;
  }
  void checkSignals() override {}
  bool takeBreak() override { return false; }
  void discardPendingKeys() override { keys_.clear(); }
  console::Date currentDate() override { return date_; }
  console::OsVersion osVersion() override { return version_; }

  Replay replay;

 private:
  std::deque<char> keys_;
  console::Date date_;
  console::OsVersion version_;
  bool lineStart_ = true;
};

}  // namespace

Replay replayRun(const std::string& keys, console::Date date, console::OsVersion version,
                 const std::filesystem::path& directory) {
  ReplayPlatform platform(keys, date, version);
  console::Console console(platform);
  runProgram(console, directory);
  console.present();
  platform.replay.last = console.screen();
  return platform.replay;
}

// One Enter passes the welcome screen and two follow the last answer: {"a", "b"} gives Enter, a,
// Enter, b, Enter, Enter, Enter.
std::string keysAnswering(const std::vector<std::string>& answers) {
  std::string keys = "\r";
  for (const std::string& answer : answers) keys += answer + "\r";
  return keys + "\r\r";
}

}  // namespace callwright
