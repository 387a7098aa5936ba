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

CommandLine readCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace callwright
