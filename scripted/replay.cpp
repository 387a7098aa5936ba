#include "scripted/replay.hpp"

#include "app/program.hpp"
#include "scripted/scripted_platform.hpp"

namespace callwright::scripted {

Replay replayRun(const std::string& keys, console::Date date, console::OsVersion version,
                 const std::filesystem::path& directory) {
  ScriptedPlatform platform;
  platform.date = date;
  platform.version = version;
  platform.outOfKeysExitCode = 1;
  platform.typeKeys(keys);
  console::Console console(platform);
  runProgram(console, directory.string());
  console.present();
  return {std::move(platform.frames), std::move(platform.waits), std::move(platform.lineEnds),
          console.screen()};
}

}  // namespace callwright::scripted
