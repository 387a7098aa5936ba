// ncurses painting the welcome frame, cell for cell, for the start-up race.
#include <curses.h>

#include <clocale>

#include "app/program.hpp"
#include "bench/ncurses_cells.hpp"
#include "errors/run_error.hpp"
#include "scripted/scripted_platform.hpp"

int main() {
  using namespace callwright;
  std::setlocale(LC_ALL, "");
  // The program's own run, stopped at the welcome screen's wait.
  scripted::ScriptedPlatform platform;
  platform.date = {2026, 12, 22, 2};
  platform.version = {6, 22};
  console::Console console(platform);
  try {
    runProgram(console, "/nonexistent");
  } catch (const errors::RunEnded&) {
  }
  initscr();
  raw();
  noecho();
  start_color();
  bench::initDosPairs();
  bench::putCells(platform.waits.at(0));
  refresh();
  getch();
  endwin();
}
