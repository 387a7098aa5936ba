// What the browser build must show and write for the Maple Hill account, as
// the core itself draws it: prints JSON with the screen at each wait (each
// cell's code point, foreground, background and blink, and the cursor), the
// screen the run leaves, the typed lines, and the script's bytes. The page's
// tests hold xterm.js's cells against it.
// Usage: web_expected YEAR MONTH DAY WEEKDAY   (the browser's local date)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/cp437.hpp"
#include "support/core_run.hpp"

namespace {

using namespace callwright;

std::string screenJson(const console::Screen& screen) {
  std::string out = "{\"cursor\":[" + std::to_string(screen.column()) + "," +
                    std::to_string(screen.row()) + "],\"cells\":[";
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& cell = screen.at(column, row);
      if (row > 1 || column > 1) out += ",";
      out += "[" + std::to_string(static_cast<unsigned>(console::glyphOf(cell.glyph))) + "," +
             std::to_string(console::foregroundOf(cell.attribute)) + "," +
             std::to_string(console::backgroundOf(cell.attribute)) + "," +
             (console::blinks(cell.attribute) ? "1" : "0") + "]";
    }
  }
  return out + "]}";
}

std::string bytesJson(const std::string& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ",";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: web_expected YEAR MONTH DAY WEEKDAY\n");
    return 1;
  }
  console::Date date{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                     std::atoi(argv[4])};
  const testing::Typed typed = testing::mapleHillTyped();
  const testing::CoreRun run = testing::runCore(typed, {5, 0}, date);
  std::string out = "{\"waits\":[";
  for (std::size_t i = 0; i < run.waits.size(); ++i)
    out += (i > 0 ? "," : "") + screenJson(run.waits[i]);
  out += "],\"last\":" + screenJson(run.last) + ",\"typed\":[";
  for (std::size_t i = 0; i < typed.size(); ++i) out += (i > 0 ? "," : "") + bytesJson(typed[i]);
  out += "],\"script\":" + bytesJson(run.script) + "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
