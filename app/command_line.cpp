/*
 * Turns the arguments into a CommandLine that tells the caller either to run or what to print and
 * which code to exit with; nothing is printed here. The order of the tests decides: no arguments
 * first, then a single known option, and whatever is left becomes a refusal worded with
 * refusedPart.
 */
#include "app/command_line.hpp"

namespace callwright {

namespace {

// The version is the project's, given by the build.
constexpr std::string_view kVersion = "callwright " CALLWRIGHT_VERSION "\n";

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

bool isHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "/?";
}

bool isVersion(std::string_view argument) {
  return argument == "--version" || argument == "-V";
}

// What the refusal names: the first argument it does not take, or, where
// each alone would be taken, that there were several.
std::string refusedPart(const std::vector<std::string_view>& arguments) {
  // An unknown argument wins over the count: "--help foo" is refused for "foo", while "--help
  // --version" passes this loop and is reported as 2 of them at once.
  for (std::string_view argument : arguments)
    if (!isHelp(argument) && !isVersion(argument))
      return "was given \"" + std::string(argument) + "\"";
  return "was given " + std::to_string(arguments.size()) + " of them at once";
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string_view>& arguments) {
  if (arguments.empty()) return {.run = true};
  if (arguments.size() == 1) {
    std::string_view only = arguments[0];
    if (isHelp(only)) return {.output = std::string(kUsage)};
    if (isVersion(only)) return {.output = std::string(kVersion)};
  }
  // run keeps its default of false here, as it does for the two options, so a caller that tests
  // run first prints the sentence and leaves with 1.
  return {.sentence = "callwright takes no arguments but --help or --version, and " +
                      refusedPart(arguments) + "; see callwright --help.",
          .exitCode = 1};
}

}  // namespace callwright
