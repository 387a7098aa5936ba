/*
 * Supplies the fixed answer sets and turns any one of them into the screens of its run. The
 * session data is built on the first call and returned by reference, so later calls share it.
 * framesOf expands the answers into keys with keysOf, then replays them under the session's own
 * date and version.
 */
#include "bench/session.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "scripted/maple_hill.hpp"
#include "scripted/replay.hpp"

namespace callwright::bench {

const std::vector<Session>& sessions() {
  static const std::vector<Session> list = {
      {"realistic answers",
       {"Pat Holloway", "The Maple Hill BBS", "MAPLEHIL", "swordfish42", "c:\\qmodem\\qwk",
        "c:\\qmodem\\rep", "c:\\qmodem", "1-555-555-0123", "19200", "10", "t", "z"}},
      {"long answers",
       {std::string(60, 'n'), std::string(60, 'b'), std::string(40, 'k'), std::string(30, 'p'),
        std::string(126, 'q'), std::string(126, 'r'), std::string(70, 'd'), std::string(40, '5'),
        std::string(20, '9'), std::string(10, '1'), std::string(47, 't'), std::string(126, 'z')}},
  };
  return list;
}

const Session& mapleHill() {
  static const Session session = [] {
    Session maple{"the README's Maple Hill account", {}, {1994, 1, 5, 3}, {5, 0}};
    // The bound is typed's twelve slots, so kMapleHillTyped must hold at least twelve entries.
    for (std::size_t i = 0; i < maple.typed.size(); ++i)
      maple.typed[i] = std::string(scripted::kMapleHillTyped[i]);
    return maple;
  }();
  return session;
}

std::string keysOf(const Session& session) {
  return scripted::keysAnswering(session.typed);
}

std::vector<console::Screen> framesOf(const Session& session) {
  // mkdtemp writes the directory's name over the X's, so this must be a writable array; afterwards
  // it holds the path to replay in and remove.
  char pattern[] = "/tmp/callwright-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  scripted::Replay replay =
      scripted::replayRun(keysOf(session), session.date, session.version, pattern);
  std::filesystem::remove_all(pattern);
  return replay.frames;
}

}  // namespace callwright::bench
