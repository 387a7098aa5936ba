#include "support/core_run.hpp"

#include "app/replay.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {

const Typed kWorkedExampleTyped = {"Test User", "Maple Hill", "maple",      "secret",
                                   "c:\\qwk",   "c:\\rep",    "c:\\qmodem", "5551234",
                                   "19200",     "10",         "t",          "z"};

CoreRun runCore(const Typed& typed, console::OsVersion version, console::Date date) {
  TempDir dir;
  Replay replay = replayRun(keysAnswering({typed.begin(), typed.end()}), date, version, dir.path());
  return {replay.waits, replay.lineEnds, replay.last, readFile(dir / "WILDCAT.SCR")};
}

}  // namespace callwright::testing
