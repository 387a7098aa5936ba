// ncurses painting the welcome frame, cell for cell, for the start-up race.
#include <curses.h>

#include <clocale>
#include <optional>

#include "app/program.hpp"
#include "bench/ncurses_cells.hpp"
#include "console/cp437.hpp"
#include "console/run_error.hpp"
#include "screens/welcome_screen.hpp"

namespace {

using namespace callwright;

// Stops the welcome screen at its wait, keeping the screen it drew.
class Capture : public console::Platform {
 public:
  void present(const console::Screen&) override {}
  std::optional<std::uint8_t> readKey(const console::Screen& screen) override {
    shown = screen;
    throw console::RunEnded(0, "");
  }
  void checkSignals() override {}
  bool takeBreak() override { return false; }
  void discardPendingKeys() override {}
  console::Date currentDate() override { return {2026, 12, 22, 2}; }
  console::OsVersion osVersion() override { return {6, 22}; }
  console::Screen shown;
};

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  Capture capture;
  console::Console console(capture);
  try {
    StartupFacts facts = readStartupFacts(console);
    console.setBackground(0);
    console.clearScreen();
    console.setColourMode();
    console.setBackground(3);
    console.setForeground(1);
    screens::showWelcomeScreen(console, facts);
  } catch (const console::RunEnded&) {
  }
  initscr();
  raw();
  noecho();
  start_color();
  bench::initDosPairs();
  bench::putCells(capture.shown);
  refresh();
  getch();
  endwin();
}
