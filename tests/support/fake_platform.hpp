// A scripted platform for driving the console core without a terminal.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "console/run_error.hpp"

namespace callwright::testing {

class FakePlatform : public console::Platform {
 public:
  // Keys are returned in order; the marker kBreak stands for a press of the
  // break key at that point.
  static constexpr int kBreak = -1;

  void typeKeys(const std::string& bytes) {
    for (char b : bytes) keys_.push_back(static_cast<unsigned char>(b));
  }
  void pressBreak() { keys_.push_back(kBreak); }
  // The break key was pressed while nothing was being read.
  void breakNow() { breakPending_ = true; }

  void present(const console::Screen&) override { ++presents_; }
  std::optional<std::uint8_t> readKey(const console::Screen& screen) override {
    present(screen);
    // The screen as it stands when a line starts to be read: at each wait
    // and each question.
    if (lineStart_) waits_.push_back(screen);
    lineStart_ = false;
    if (keys_.empty()) throw console::RunEnded(99, "test ran out of keys");
    int key = keys_.front();
    keys_.pop_front();
    if (key == kBreak) {
      breakPending_ = true;
      return std::nullopt;
    }
    lineStart_ = key == '\r';
    // ... and as it stands when the Enter that ends a line is read.
    if (key == '\r') lineEnds_.push_back(screen);
    return static_cast<std::uint8_t>(key);
  }
  void checkSignals() override {}
  bool takeBreak() override {
    bool pending = breakPending_;
    breakPending_ = false;
    return pending;
  }
  void discardPendingKeys() override {
    discarded_ += keys_.size();
    keys_.clear();
  }
  console::Date currentDate() override {
    ++dateReads_;
    return date_;
  }
  console::OsVersion osVersion() override {
    ++versionReads_;
    return version_;
  }

  console::Date date_{1994, 1, 5, 3};  // Wednesday, 1/5/1994
  console::OsVersion version_{5, 0};
  int presents_ = 0;
  int dateReads_ = 0;
  int versionReads_ = 0;
  std::vector<console::Screen> waits_;
  std::vector<console::Screen> lineEnds_;
  std::size_t discarded_ = 0;

 private:
  std::deque<int> keys_;
  bool breakPending_ = false;
  bool lineStart_ = true;
};

}  // namespace callwright::testing
