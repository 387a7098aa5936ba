// The PC's own screen, as DOS has it: always 80x25, so there is no notice
// and no resize, and its keyboard gives keys, not bytes to decode.
#include "terminal/window.hpp"

namespace callwright::terminal {

namespace {

class PcScreen final : public Window {
 public:
  std::optional<StartRefusal> waitForRoom() override { return std::nullopt; }
  bool fitsAfterResize() override { return true; }
  void feed(const std::string&) override {}
  std::optional<std::uint8_t> nextKey() override { return std::nullopt; }
  std::optional<std::uint8_t> keyEnds() override { return std::nullopt; }
  std::optional<Device::Millis> waitTime() override { return std::nullopt; }
  void reset() override {}
};

}  // namespace

std::unique_ptr<Window> openWindow(Device&) {
  return std::make_unique<PcScreen>();
}

}  // namespace callwright::terminal
