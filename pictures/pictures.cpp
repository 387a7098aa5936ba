#include "pictures/pictures.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pictures/svg_screen.hpp"
#include "scripted/maple_hill.hpp"
#include "scripted/replay.hpp"

namespace callwright::pictures {

std::vector<std::pair<std::string, std::string>> readmePictures() {
  char pattern[] = "/tmp/callwright-pictures-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  // The Maple Hill account, typed in lower case, on Wednesday 1/5/1994 under 5.0.
  scripted::Replay replay = scripted::replayRun(scripted::keysAnswering(scripted::kMapleHillTyped),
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
