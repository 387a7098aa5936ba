// A terminal's window, as the POSIX, Windows and browser terminals have
// one: the notice while it is smaller than 80x25, and the key decoder for
// the bytes a terminal sends.
#include "terminal/window.hpp"

#include "errors/run_error.hpp"
#include "vt/key_decoder.hpp"

namespace callwright::terminal {

namespace {

using vt::KeyDecoder;

KeyDecoder::Millis now() {
  return std::chrono::duration_cast<KeyDecoder::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Many terminals grow at once when asked: a moment for the resize to come
// before the notice is shown.
constexpr std::chrono::milliseconds kGrowWait{250};

class TerminalWindow final : public Window {
 public:
  explicit TerminalWindow(Device& device) : device_(device), decoder_(device.characters()) {}

  std::optional<StartRefusal> waitForRoom() override;
  bool fitsAfterResize() override;

  void feed(const std::string& bytes) override { decoder_.feed(bytes, now()); }
  std::optional<std::uint8_t> nextKey() override { return decoder_.next(now()); }
  // As if every wait for the rest of a sequence were over: the terminal
  // says its bytes so far are whole.
  std::optional<std::uint8_t> keyEnds() override {
    return decoder_.next(now() + KeyDecoder::kReplyWait);
  }
  std::optional<Device::Millis> waitTime() override { return decoder_.waitTime(now()); }
  void reset() override { decoder_.reset(); }

 private:
  Device& device_;
  KeyDecoder decoder_;
};

std::optional<StartRefusal> TerminalWindow::waitForRoom() {
  WindowSize size = device_.size();
  if (fitsTheScreen(size)) return std::nullopt;
  std::optional<StartRefusal> refusal;
  std::optional<int> ended = errors::exitCodeIfEnded([&] {
    auto noticeAt = std::chrono::steady_clock::now();
    if (device_.askToGrow(size)) noticeAt += kGrowWait;
    bool noticeShown = false;
    for (;;) {
      if (device_.takeBreak()) {
        // Nothing of the program stays in the window.
        if (noticeShown) device_.showNotice("");
        refusal = StartRefusal{tooSmallSentence(size), 1};
        return;
      }
      if (int code = device_.stopCode()) {
        refusal = StartRefusal{"", code};
        return;
      }
      bool resized = device_.takeResized();
      std::optional<Device::Millis> timeout;
      if (!resized && !noticeShown) {
        auto left =
            std::chrono::duration_cast<Device::Millis>(noticeAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          device_.showNotice(tooSmallNotice(size));
          noticeShown = true;
          continue;
        }
        timeout = left;
      }
      // What is typed at the notice is not for the interview; a resize is.
      if (!resized)
        for (const Event& event : device_.wait(timeout))
          resized = resized || event.kind == Event::Kind::kResize;
      if (!resized) continue;
      size = device_.size();
      if (fitsTheScreen(size)) {
        // Keys typed under the notice and not yet read are not for the
        // interview either.
        device_.dropTyped();
        return;
      }
      if (noticeShown) device_.showNotice(tooSmallNotice(size));
    }
  });
  if (ended) return StartRefusal{"", *ended};
  return refusal;
}

bool TerminalWindow::fitsAfterResize() {
  WindowSize size = device_.size();
  if (fitsTheScreen(size)) return true;
  // Painted again at each resize: the notice tells the window's size.
  device_.showNotice(tooSmallNotice(size));
  decoder_.reset();
  return false;
}

}  // namespace

std::unique_ptr<Window> openWindow(Device& device) {
  return std::make_unique<TerminalWindow>(device);
}

}  // namespace callwright::terminal
