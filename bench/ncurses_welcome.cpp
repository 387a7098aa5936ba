// ncurses painting the welcome frame, cell for cell, for the start-up race.
#include <curses.h>

#include <clocale>

#include "app/program.hpp"
#include "bench/ncurses_cells.hpp"
#include "errors/run_error.hpp"
#include "scripted/scripted_machine.hpp"

int main() {
  using namespace callwright;
  std::setlocale(LC_ALL, "");
  // The program's own run, stopped at the welcome screen's wait.
  scripted::ScriptedMachine machine;
  machine.date = {2026, 12, 22, 2};
  machine.version = {6, 22};
  console::Console console(machine);
  try {
    runProgram(console, "/nonexistent");
  } catch (const errors::RunEnded&) {
  }
  initscr();
  raw();
  noecho();
  start_color();
  bench::initDosPairs();
  bench::putCells(machine.waits.at(0));
  refresh();
  getch();
  endwin();
}
