/*
 * Replays the typed lines through the core in a temporary folder, and reads the script back while
 * that folder's object still lives.
 */
#include "support/core_run.hpp"

#include "scripted/replay.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {

CoreRun runCore(const Typed& typed, console::OsVersion version, console::Date date) {
  TempDir dir;
  scripted::Replay replay =
      scripted::replayRun(scripted::keysAnswering(typed), date, version, dir.path());
  return {replay.waits, replay.lineEnds, replay.last, readFile(dir / "WILDCAT.SCR")};
}

}  // namespace callwright::testing
