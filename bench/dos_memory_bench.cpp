// The DOS build's size and memory: the file, its image and zeroed data from
// the linker's map, and what a whole Maple Hill run used of the heap and
// the stack, read from the program's segment as RUNKEYS.COM dumps it in
// DOSBox at the completion wait. The start-up code marks the free memory
// with A5h, so the stack's deepest point is where the marks end; the heap's
// peak is the runtime's own count.
// Usage: dos_memory_bench BUILD-DOS-FOLDER
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "scripted/maple_hill.hpp"
#include "support/dosbox_run.hpp"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A symbol's address in the map ("  9adc  9adc  0  1  __bss_end = ."), or -1.
long symbolAt(const std::string& map, const std::string& name) {
  std::istringstream lines(map);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() >= 5 && (w[4] == name || (w.size() == 7 && w[4] == name && w[5] == "=")))
      return std::strtol(w[0].c_str(), nullptr, 16);
  }
  return -1;
}

constexpr long kSegment = 0x10000;
constexpr long kStackBytes = 6 * 1024;  // as dos/memory.cpp keeps for it
constexpr long kMostFileBytes = 40 * 1024;
constexpr long kLeastRoomLeft = 8 * 1024;

struct Used {
  long heap = -1;
  long stack = -1;
  std::string script;  // what the run wrote
};

// One run of these twelve answers in DOSBox, over this old script if any,
// the segment dumped at the completion wait: what the heap and the stack
// held at most.
Used runSession(const fs::path& build, const std::vector<std::string>& typed,
                const std::string& oldScript, long peakAt) {
  using namespace callwright::testing;
  std::vector<std::uint16_t> words = {0x1C0D};
  for (const std::string& line : typed) {
    for (char ch : line) words.push_back(static_cast<unsigned char>(ch));
    words.push_back(0x1C0D);
  }
  words.push_back(0x1C0D);
  words.push_back(kDumpMemory);  // at the completion wait
  words.push_back(0x1C0D);
  Drive drive;
  drive.oldScript = oldScript;
  const DosRun run = runInDosBox(build / "CALLWRIT.EXE", CALLWRIGHT_RUNKEYS, words, drive);
  if (run.exitCode != 0 || run.memory.size() != kSegment) {
    std::fprintf(stderr, "the run in DOSBox did not end well (exit %d, %zu bytes dumped): %s\n",
                 run.exitCode, run.memory.size(), run.log.c_str());
    return {};
  }
  Used used;
  used.script = run.script.value_or("");
  used.heap = static_cast<unsigned char>(run.memory[static_cast<std::size_t>(peakAt)]) |
              static_cast<unsigned char>(run.memory[static_cast<std::size_t>(peakAt + 1)]) << 8;
  long deepest = kSegment - kStackBytes;
  while (deepest < kSegment &&
         static_cast<unsigned char>(run.memory[static_cast<std::size_t>(deepest)]) == 0xA5)
    ++deepest;
  used.stack = kSegment - deepest;
  return used;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dos_memory_bench BUILD-DOS-FOLDER\n");
    return 2;
  }
  const fs::path build = argv[1];
  const std::string map = readFile(build / "callwright.map");
  const long imageEnd = symbolAt(map, "__image_end");
  const long bssEnd = symbolAt(map, "__bss_end");
  const long peakAt = symbolAt(map, "callwright_heap_peak");
  const auto fileBytes = static_cast<long>(fs::file_size(build / "CALLWRIT.EXE"));
  if (imageEnd < 0 || bssEnd < 0 || peakAt < 0) {
    std::fprintf(stderr, "the map lacks __image_end, __bss_end or callwright_heap_peak\n");
    return 1;
  }

  std::vector<std::string> maple(callwright::scripted::kMapleHillTyped.begin(),
                                 callwright::scripted::kMapleHillTyped.end());
  std::vector<std::string> longest;
  for (int i = 0; i < 12; ++i) longest.push_back(std::string(126, static_cast<char>('a' + i)));
  // The last writes over the script the one before wrote, as a second run
  // does: a write in place that keeps the old script's bytes to put them
  // back keeps them in the heap.
  struct Session {
    const char* name;
    std::vector<std::string> typed;
    bool overTheLast;
  };
  const Session sessions[] = {{"Maple Hill", maple, false},
                              {"every answer 126 characters", longest, false},
                              {"the same again, over its own script", longest, true}};
  std::printf("CALLWRIT.EXE %ld bytes: image %ld, zeroed data %ld\n\n", fileBytes, imageEnd - 0x100,
              bssEnd - imageEnd);
  std::printf("| session | heap at most | stack at most | segment left |\n");
  std::printf("|---|---|---|---|\n");
  long leastLeft = kSegment, deepestStack = 0;
  std::string last;
  for (const Session& session : sessions) {
    const std::string old = session.overTheLast ? last : "";
    const Used used = runSession(build, session.typed, old, peakAt);
    last = used.script;
    if (used.heap < 0) return 1;
    const long roomLeft = kSegment - bssEnd - used.heap - used.stack;
    std::printf("| %s", session.name);
    if (!old.empty()) std::printf(" (%zu bytes)", old.size());
    std::printf(" | %ld | %ld | %ld |\n", used.heap, used.stack, roomLeft);
    leastLeft = std::min(leastLeft, roomLeft);
    deepestStack = std::max(deepestStack, used.stack);
  }
  // Each target with what this run measured.
  int missed = 0;
  auto target = [&missed](const char* what, bool kept, long measured, const char* unit) {
    std::printf("- %s: %s (%ld %s)\n", what, kept ? "met" : "MISSED", measured, unit);
    if (!kept) missed = 1;
  };
  std::printf("\nBytes. Targets:\n\n");
  target("CALLWRIT.EXE at most 40 KB", fileBytes <= kMostFileBytes, kMostFileBytes - fileBytes,
         "bytes to spare");
  target("at least 8 KB of the segment never used in any session", leastLeft >= kLeastRoomLeft,
         leastLeft, "bytes left at least");
  target("the stack within the room kept for it", deepestStack < kStackBytes,
         kStackBytes - deepestStack, "bytes of it never reached");
  std::printf("\ntargets %s\n", missed ? "NOT met" : "met");
  return missed;
}
