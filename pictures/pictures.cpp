#include "pictures/pictures.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/replay.hpp"
#include "pictures/svg_screen.hpp"

namespace callwright::pictures {

std::vector<std::pair<std::string, std::string>> readmePictures() {
  char pattern[] = "/tmp/callwright-pictures-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  // The worked example, typed in lower case, on Wednesday 1/5/1994 under 5.0.
  Replay replay =
      replayRun(keysAnswering({"Test User", "Maple Hill", "maple", "secret", "c:\\qwk", "c:\\rep",
                               "c:\\qmodem", "5551234", "19200", "10", "t", "z"}),
                {1994, 1, 5, 3}, {5, 0}, pattern);
  std::filesystem::remove_all(pattern);
  return {
      {"welcome.svg", svgOf(replay.waits.at(0))},
      // The BBS's name typed, before Enter.
      {"question.svg", svgOf(replay.lineEnds.at(2))},
      {"completion.svg", svgOf(replay.waits.at(14))},
  };
}

}  // namespace callwright::pictures
