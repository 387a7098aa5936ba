#include "app/command_line.hpp"

namespace callwright {

namespace {

constexpr std::string_view kVersion = "callwright 1.2\n";

constexpr std::string_view kUsage =
    "Usage: callwright [--help | --version]\n"
    "\n"
    "Asks twelve questions about one bulletin board account in a full-screen\n"
    "80x25 terminal, then writes WILDCAT.SCR, a Qmodem 5.x script for the mail\n"
    "run, into the current folder, and says where to copy it.\n"
    "\n"
    "Editing keys: Backspace or Ctrl-S drops a character, Esc or Ctrl-A the\n"
    "line; Ctrl-D and Ctrl-F take back one or all characters of the line typed\n"
    "before; Enter takes the answer; Ctrl-C is Ctrl-Break and stops the run.\n"
    "\n"
    "Exit codes: 0 complete; 1 could not start; 2, 3, 4, 5, 101, 162 a file\n"
    "error (its DOS number); 129 the terminal went away; 143 SIGTERM;\n"
    "255 Ctrl-Break.\n"
    "\n"
    "See callwright(1).\n";

}  // namespace

CommandLine readCommandLine(const std::vector<std::string_view>& arguments) {
  if (arguments.empty()) return {.run = true};
  if (arguments.size() == 1) {
    std::string_view only = arguments[0];
    if (only == "--help" || only == "-h" || only == "/?") return {.output = std::string(kUsage)};
    if (only == "--version" || only == "-V") return {.output = std::string(kVersion)};
  }
  return {.sentence = "callwright takes no arguments but --help or --version, and was given \"" +
                      std::string(arguments[0]) + "\"; see callwright --help.",
          .exitCode = 1};
}

}  // namespace callwright
