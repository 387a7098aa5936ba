// ncurses painting the welcome frame, cell for cell, for the start-up race.
#include <curses.h>

#include <clocale>
#include <optional>

#include "app/program.hpp"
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
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      init_pair(static_cast<short>(1 + bg * 16 + fg), static_cast<short>(kAnsi[fg % 8] + (fg >= 8 ? 8 : 0)),
                static_cast<short>(kAnsi[bg]));
  const console::Screen& screen = capture.shown;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& cell = screen.at(column, row);
      wchar_t text[2] = {static_cast<wchar_t>(console::glyphOf(cell.glyph)), 0};
      cchar_t c;
      setcchar(&c, text, console::blinks(cell.attribute) ? A_BLINK : A_NORMAL,
               static_cast<short>(1 + console::backgroundOf(cell.attribute) * 16 +
                                  console::foregroundOf(cell.attribute)),
               nullptr);
      mvadd_wch(row - 1, column - 1, &c);
    }
  }
  move(screen.row() - 1, screen.column() - 1);
  refresh();
  getch();
  endwin();
}
