/*
 * Runs the program once against scripted keys, with date, version and directory given by the
 * caller, and returns the recorded screens.
 */
#include "scripted/replay.hpp"

#include "app/program.hpp"
#include "scripted/scripted_machine.hpp"

namespace callwright::scripted {

Replay replayRun(const std::string& keys, console::Date date, console::OsVersion version,
                 const std::filesystem::path& directory) {
  ScriptedMachine machine;
  machine.date = date;
  machine.version = version;
  machine.outOfKeysExitCode = 1;
  machine.typeKeys(keys);
  console::Console console(machine);
  runProgram(console, directory.string());
  // One flush more, so frames ends with the same screen that last holds.
  console.present();
  return {std::move(machine.frames), std::move(machine.waits), std::move(machine.lineEnds),
          console.screen()};
}

}  // namespace callwright::scripted
