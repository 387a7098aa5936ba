#include "bench/session.hpp"

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "app/program.hpp"
#include "console/run_error.hpp"

namespace callwright::bench {

namespace {

// Records the screen at each flush; keys come from the session.
class RecordingPlatform : public console::Platform {
 public:
  explicit RecordingPlatform(const std::string& keys) : keys_(keys.begin(), keys.end()) {}
  void present(const console::Screen& screen) override { frames.push_back(screen); }
  std::optional<std::uint8_t> readKey(const console::Screen& screen) override {
    present(screen);
    if (keys_.empty()) std::abort();
    auto key = static_cast<std::uint8_t>(keys_.front());
    keys_.pop_front();
    return key;
  }
  void checkSignals() override {}
  bool takeBreak() override { return false; }
  void discardPendingKeys() override {}
  console::Date currentDate() override { return {2026, 12, 22, 2}; }
  console::OsVersion osVersion() override { return {6, 22}; }

  std::vector<console::Screen> frames;

 private:
  std::deque<char> keys_;
};

}  // namespace

const std::vector<Session>& sessions() {
  static const std::vector<Session> list = {
      {"realistic answers",
       {"Pat Holloway", "The Maple Hill BBS", "MAPLEHIL", "swordfish42", "c:\\qmodem\\qwk",
        "c:\\qmodem\\rep", "c:\\qmodem", "1-555-555-0123", "19200", "10", "t", "z"}},
      {"long answers",
       {std::string(60, 'n'), std::string(60, 'b'), std::string(40, 'k'), std::string(30, 'p'),
        std::string(126, 'q'), std::string(126, 'r'), std::string(70, 'd'), std::string(40, '5'),
        std::string(20, '9'), std::string(10, '1'), std::string(47, 't'), std::string(126, 'z')}},
  };
  return list;
}

std::string keysOf(const Session& session) {
  std::string keys = "\r";
  for (const std::string& answer : session.typed) keys += answer + "\r";
  return keys + "\r\r";
}

std::vector<console::Screen> framesOf(const Session& session) {
  char pattern[] = "/tmp/callwright-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  RecordingPlatform platform(keysOf(session));
  console::Console console(platform);
  runProgram(console, pattern);
  console.present();  // the last frame, as at exit
  std::filesystem::remove_all(pattern);
  return platform.frames;
}

}  // namespace callwright::bench
