// The terminal's loop, the same on every system: it paints the screen once
// for each batch of keys, shows the notice while the window is too small
// (dropping what is typed under it), repaints after a resize, and ends the
// run's output as the device lets it. The device does only what its system
// must.
#include "terminal/terminal.hpp"

#include "errors/run_error.hpp"

namespace callwright::terminal {

using vt::KeyDecoder;
using errors::RunEnded;
using console::Screen;

namespace {

KeyDecoder::Millis now() {
  return std::chrono::duration_cast<KeyDecoder::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Many terminals grow at once when asked: a moment for the resize to come
// before the notice is shown.
constexpr std::chrono::milliseconds kGrowWait{250};

}  // namespace

Terminal::Terminal() = default;
Terminal::~Terminal() = default;

std::optional<StartRefusal> Terminal::open() {
  StartRefusal refusal;
  device_ = openDevice(refusal);
  if (device_ == nullptr) return refusal;
  decoder_ = KeyDecoder(device_->characters());
  if (auto refused = waitForRoom()) {
    device_->giveBack();
    device_.reset();
    return refused;
  }
  device_->forgetShown(device_->size());
  return std::nullopt;
}

std::optional<StartRefusal> Terminal::waitForRoom() {
  WindowSize size = device_->size();
  if (fitsTheScreen(size)) return std::nullopt;
  std::optional<StartRefusal> refusal;
  std::optional<int> ended = errors::exitCodeIfEnded([&] {
    auto noticeAt = std::chrono::steady_clock::now();
    if (device_->askToGrow(size)) noticeAt += kGrowWait;
    bool noticeShown = false;
    for (;;) {
      if (device_->takeBreak()) {
        // Nothing of the program stays in the window.
        if (noticeShown) device_->showNotice("");
        refusal = StartRefusal{tooSmallSentence(size), 1};
        return;
      }
      if (int code = device_->stopCode()) {
        refusal = StartRefusal{"", code};
        return;
      }
      bool resized = device_->takeResized();
      std::optional<Device::Millis> timeout;
      if (!resized && !noticeShown) {
        auto left = std::chrono::duration_cast<Device::Millis>(noticeAt -
                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          device_->showNotice(tooSmallNotice(size));
          noticeShown = true;
          continue;
        }
        timeout = left;
      }
      // What is typed at the notice is not for the interview; a resize is.
      if (!resized)
        for (const Event& event : device_->wait(timeout))
          resized = resized || event.kind == Event::Kind::kResize;
      if (!resized) continue;
      size = device_->size();
      if (fitsTheScreen(size)) return;
      if (noticeShown) device_->showNotice(tooSmallNotice(size));
    }
  });
  if (ended) return StartRefusal{"", *ended};
  return refusal;
}

void Terminal::present(const Screen& screen) {
  if (!tooSmall_) device_->show(screen);
}

void Terminal::handleResize(const Screen& screen) {
  WindowSize size = device_->size();
  device_->forgetShown(size);
  if (!fitsTheScreen(size)) {
    // Painted again at each resize: the notice tells the window's size.
    device_->showNotice(tooSmallNotice(size));
    tooSmall_ = true;
    decoder_.reset();
    keys_.clear();
    return;
  }
  tooSmall_ = false;
  present(screen);
}

std::optional<std::uint8_t> Terminal::readKey(const Screen& screen) {
  for (;;) {
    if (device_->breakPressed() || device_->stopCode() != 0) return std::nullopt;
    if (device_->takeResized()) {
      handleResize(screen);
      continue;
    }
    if (!keys_.empty()) {
      std::uint8_t key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (auto key = decoder_.next(now())) return key;
    // Keys that came together are taken together: the screen is shown once
    // for the lot, before waiting for more.
    present(screen);
    for (const Event& event : device_->wait(decoder_.waitTime(now()))) {
      if (event.kind == Event::Kind::kResize) {
        handleResize(screen);
      } else if (tooSmall_) {
        // Keys pressed while the notice hides the screen are not for the
        // question behind it.
      } else if (event.kind == Event::Kind::kBytes) {
        decoder_.feed(event.bytes, now());
      } else if (event.kind == Event::Kind::kKey) {
        keys_.push_back(event.key);
      } else if (auto key = decoder_.next(now() + KeyDecoder::kEscapeWait)) {
        // As if the wait for the rest of a sequence were over.
        keys_.push_back(*key);
      }
    }
  }
}

void Terminal::checkSignals() {
  if (int code = device_->stopCode()) errors::endRun(RunEnded(code, ""));
}

bool Terminal::takeBreak() {
  if (!device_->takeBreak()) return false;
  device_->ending();  // what follows is the "^C" of the run's end
  return true;
}

void Terminal::discardPendingKeys() {
  device_->dropTyped();
  decoder_.reset();
  keys_.clear();
}

console::Date Terminal::currentDate() {
  return device_->currentDate();
}

console::OsVersion Terminal::osVersion() {
  return device_->osVersion();
}

void Terminal::finish(const Screen& screen) {
  device_->ending();
  // Whatever the window's size now: the notice goes, and the last screen
  // shows as far as the window has room.
  // A terminal that has gone away has nothing left to show it on.
  errors::exitCodeIfEnded([&] {
    if (tooSmall_) {
      device_->showLast(screen, device_->size());
    } else {
      device_->show(screen);
    }
  });
  device_->giveBack();
}

}  // namespace callwright::terminal
