// What the command line asks for. The program takes no arguments: with
// none it runs; it answers --help and --version without a terminal; it
// refuses anything else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace callwright {

struct CommandLine {
  bool run = false;           // start the interview
  std::string output = {};    // for standard output (help, version)
  std::string sentence = {};  // for standard error (a refusal)
  int exitCode = 0;
};

// What a system's users are told: its help, and how a refusal ends.
struct CommandWords {
  std::string_view usage;
  std::string_view takes;    // "callwright takes no arguments but ..."
  std::string_view seeHelp;  // "; see callwright --help."
};
// Unix's words, and DOS's (no terminal, no manual page, DOS's own exit
// codes and switches).
extern const CommandWords kUnixWords;
extern const CommandWords kDosWords;

CommandLine readCommandLine(const std::vector<std::string_view>& arguments,
                            const CommandWords& words = kUnixWords);

}  // namespace callwright
