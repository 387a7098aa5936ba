/*
 * Sorts the arguments into three outcomes: run, print a text and stop, or refuse with a sentence.
 * readCommandLine prints nothing itself; it fills a CommandLine for the caller to act on. The
 * wording comes from the CommandWords passed in, while the accepted spellings are the same
 * whichever words are used.
 */
#include "app/command_line.hpp"

namespace callwright {

namespace {

// The version is the project's, given by the build.
constexpr std::string_view kVersion = "callwright " CALLWRIGHT_VERSION "\n";

constexpr std::string_view kUnixUsage =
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
    "error (its DOS number); 203 out of memory; 129 the terminal went away;\n"
    "143 SIGTERM; 255 Ctrl-Break.\n"
    "\n"
    "See callwright(1); in a clone before installing,\n"
    "man -l build-run/app/callwright.1\n";

constexpr std::string_view kDosUsage =
    "Usage: CALLWRIT [/? | /V]\n"
    "\n"
    "Asks twelve questions about one bulletin board account on a colour\n"
    "screen (CGA, EGA or VGA), then writes WILDCAT.SCR, a Qmodem 5.x script\n"
    "for the mail run, into the current directory, and says where to copy it.\n"
    "\n"
    "Editing keys: Backspace or Ctrl-S drops a character, Esc or Ctrl-A the\n"
    "line; Ctrl-D and Ctrl-F take back one or all characters of the line typed\n"
    "before; Enter takes the answer; Ctrl-C or Ctrl-Break stops the run.\n"
    "\n"
    "ERRORLEVEL: 0 complete; 1 could not start; 2, 3, 4, 5, 101 a file error\n"
    "(its DOS number); 150 to 162 a critical error of the disk; 203 out of\n"
    "memory; 255 Ctrl-Break.\n"
    "\n"
    "See README.TXT.\n";

}  // namespace

// The refusal joins these pieces as they stand, so the second ends without punctuation and the
// third brings its own semicolon and full stop.
const CommandWords kUnixWords = {kUnixUsage,
                                 "callwright takes no arguments but --help or --version",
                                 "; see callwright --help."};
const CommandWords kDosWords = {kDosUsage, "CALLWRIT takes no arguments but /? or /V",
                                "; type CALLWRIT /? for help."};

namespace {

bool isHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "/?";
}

// The match is exact and case matters: -V is taken but -v is refused, while the slash form is
// taken in either case.
bool isVersion(std::string_view argument) {
  return argument == "--version" || argument == "-V" || argument == "/V" || argument == "/v";
}

// What the refusal names: the first argument it does not take, or, where
// each alone would be taken, that there were several.
std::string refusedPart(const std::vector<std::string_view>& arguments) {
  for (std::string_view argument : arguments)
    if (!isHelp(argument) && !isVersion(argument))
      return "was given \"" + std::string(argument) + "\"";
  // Reached only with two or more arguments, since readCommandLine has already answered a single
  // known one: --help --version gives "was given 2 of them at once".
  return "was given " + std::to_string(arguments.size()) + " of them at once";
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string_view>& arguments,
                            const CommandWords& words) {
  if (arguments.empty()) return {.run = true};
  // Help and version are answered only when they stand alone; a single unknown argument falls
  // through to the refusal.
  if (arguments.size() == 1) {
    std::string_view only = arguments[0];
    if (isHelp(only)) return {.output = std::string(words.usage)};
    if (isVersion(only)) return {.output = std::string(kVersion)};
  }
  // run keeps its default of false. With the Unix words and the argument x the sentence reads:
  // callwright takes no arguments but --help or --version, and was given "x"; see callwright
  // --help.
  return {.sentence = std::string(words.takes) + ", and " + refusedPart(arguments) +
                      std::string(words.seeHelp),
          .exitCode = 1};
}

}  // namespace callwright
