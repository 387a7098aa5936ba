// The terminal's loop, the same on every system: it paints the screen once
// for each batch of keys, shows the notice while the window is too small
// (dropping what is typed under it), repaints after a resize, and ends the
// run's output as the device lets it. The device does only what its system
// must.
#include "terminal/terminal.hpp"

#include "errors/run_error.hpp"

namespace callwright::terminal {

using console::Screen;

Terminal::Terminal() = default;
Terminal::~Terminal() = default;

std::optional<StartRefusal> Terminal::open() {
  StartRefusal refusal;
  device_ = openDevice(refusal);
  if (device_ == nullptr) return refusal;
  window_ = openWindow(*device_);
  if (auto refused = window_->waitForRoom()) {
    device_->giveBack();
    window_.reset();
    device_.reset();
    return refused;
  }
  device_->forgetShown(device_->size());
  return std::nullopt;
}

void Terminal::present(const Screen& screen) {
  if (!tooSmall_) device_->show(screen);
}

void Terminal::handleResize(const Screen& screen) {
  device_->forgetShown(device_->size());
  const bool wasTooSmall = tooSmall_;
  tooSmall_ = !window_->fitsAfterResize();
  if (tooSmall_) {
    keys_.clear();
    return;
  }
  // Keys typed under the notice may still wait unread: they are not for
  // the question it hid.
  if (wasTooSmall) device_->dropTyped();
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
      auto key = static_cast<std::uint8_t>(keys_.front());
      keys_.erase(0, 1);
      return key;
    }
    if (auto key = window_->nextKey()) return key;
    // Keys that came together are taken together: the screen is shown once
    // for the lot, before waiting for more.
    present(screen);
    for (const Event& event : device_->wait(window_->waitTime())) {
      if (event.kind == Event::Kind::kResize) {
        handleResize(screen);
      } else if (tooSmall_) {
        // Keys pressed while the notice hides the screen are not for the
        // question behind it.
      } else if (event.kind == Event::Kind::kBytes) {
        window_->feed(event.bytes);
      } else if (event.kind == Event::Kind::kKey) {
        keys_.push_back(static_cast<char>(event.key));
      } else if (auto key = window_->keyEnds()) {
        keys_.push_back(static_cast<char>(*key));
      }
    }
  }
}

void Terminal::checkSignals() {
  if (int code = device_->stopCode()) errors::endRun(errors::stopped(code));
}

bool Terminal::takeBreak() {
  if (!device_->takeBreak()) return false;
  device_->ending();  // what follows is the "^C" of the run's end
  return true;
}

void Terminal::discardPendingKeys() {
  device_->dropTyped();
  window_->reset();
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
