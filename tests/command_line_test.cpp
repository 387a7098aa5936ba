// The command line, through the real binary: what each argument is
// answered with, and what is refused before the terminal is touched.
#include "app/command_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

// What the command line asks for, with a terminal and without: a usage
// text, a version line, or a refusal; only no argument at all starts a run.
// None of them draws on the terminal or touches WILDCAT.SCR.
TEST(CommandLine, EachArgumentIsAnsweredOrRefused) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string stdoutStart;
    std::string stderrStart;
  };
  const std::string refused = "callwright takes no arguments but --help or --version";
  const Case cases[] = {
      {{"--help"}, 0, "Usage: callwright [--help | --version]\n", ""},
      {{"-h"}, 0, "Usage: callwright [--help | --version]\n", ""},
      {{"/?"}, 0, "Usage: callwright [--help | --version]\n", ""},
      {{"--version"}, 0, "callwright 1.2\n", ""},
      {{"-V"}, 0, "callwright 1.2\n", ""},
      {{"foo"}, 1, "", refused + ", and was given \"foo\"; see callwright --help.\n"},
      {{"--help", "/S=OTHER"}, 1, "", refused + ", and was given \"/S=OTHER\"; see"},
      {{"--help", "extra"}, 1, "", refused + ", and was given \"extra\"; see"},
      {{"--help", "--version"}, 1, "", refused + ", and was given 2 of them at once; see"},
      {{"--verbose"}, 1, "", refused},
  };
  for (const Case& c : cases) {
    for (bool withTerminal : {true, false}) {
      SCOPED_TRACE(c.arguments[0] + (withTerminal ? ", on a terminal" : ", without one"));
      TempDir dir;
      TempDir logs;
      writeFile(dir / "WILDCAT.SCR", "OLD\r\n");
      PtySession session({.directory = dir.path(),
                          .arguments = c.arguments,
                          .captureStdout = withTerminal,
                          .stderrFile = logs / "stderr",
                          .withoutTerminal = !withTerminal});
      EXPECT_EQ(session.waitForExit(), c.exitCode);
      std::string out = withTerminal ? session.capturedStdout() : session.output();
      EXPECT_TRUE(out.starts_with(c.stdoutStart)) << out;
      if (c.stdoutStart.empty()) {
        EXPECT_EQ(out, "");
      }
      if (c.stdoutStart.starts_with("Usage")) {
        // The manual page it names before installing stands beside the
        // program in every build folder.
        EXPECT_NE(out.find("See callwright(1); in a clone before installing,\n"
                           "man -l build-run/app/callwright.1\n"),
                  std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(binaryPath().parent_path() / "callwright.1"));
      }
      std::string err = readFile(logs / "stderr");
      EXPECT_TRUE(err.starts_with(c.stderrStart)) << err;
      if (c.stderrStart.empty()) {
        EXPECT_EQ(err, "");
      }
      if (withTerminal) {
        EXPECT_EQ(session.output(), "");  // nothing drawn
        expectModesAsFound(session);
      }
      EXPECT_EQ(readFile(dir / "WILDCAT.SCR"), "OLD\r\n");
    }
  }
}

// On DOS the help and the refusal speak DOS: its switches, ERRORLEVEL and
// the codes that happen there (no terminal to lose, no signals), no manual
// page, and lines that fit the screen.
TEST(CommandLine, DosIsAnsweredInItsOwnWords) {
  CommandLine help = readCommandLine({"/?"}, kDosWords);
  // The usage line names every switch that the refusal names.
  EXPECT_TRUE(help.output.starts_with("Usage: CALLWRIT [/? | /V]\n"));
  for (const char* unix : {"callwright(1)", "terminal", "129", "143", "SIGTERM", "--help"})
    EXPECT_EQ(help.output.find(unix), std::string::npos) << unix;
  for (const char* dos : {"ERRORLEVEL", "150 to 162", "203 out of", "README.TXT"})
    EXPECT_NE(help.output.find(dos), std::string::npos) << dos;
  std::istringstream lines(help.output);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_EQ(readCommandLine({"/V"}, kDosWords).output, "callwright 1.2\n");
  EXPECT_EQ(readCommandLine({"/S=MAPLE"}, kDosWords).sentence,
            "CALLWRIT takes no arguments but /? or /V, and was given \"/S=MAPLE\"; type "
            "CALLWRIT /? for help.");
}

// A terminal that says it cannot draw is refused before anything is sent
// to it or its modes change.
TEST(CommandLine, ADumbTerminalIsRefusedWithoutDrawing) {
  TempDir dir;
  TempDir logs;
  PtySession session({.directory = dir.path(),
                      .environment = {"TERM=dumb", "LANG=C.UTF-8"},
                      .stderrFile = logs / "stderr"});
  EXPECT_EQ(session.waitForExit(), 1);
  EXPECT_EQ(readFile(logs / "stderr"),
            "callwright cannot draw on a terminal that says it is dumb (TERM=dumb): run it in a "
            "terminal window of at least 80 columns by 25 rows (in Emacs, M-x term).\n");
  EXPECT_EQ(session.output(), "");
  expectModesAsFound(session);
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace callwright::testing
