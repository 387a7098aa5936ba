// Failures while the script is written, through the real binary: the old
// script is never lost and the run ends with the run-time error message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

TEST(ScriptFaults, ExistingScriptIsReplaced) {
  TempDir dir;
  writeFile(dir / "WILDCAT.SCR", std::string(5000, 'x'));
  LaunchOptions options{.directory = dir.path()};
  PtySession session(options);
  EXPECT_EQ(completeRun(session, Answers{}), 0);
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR").size(), 3580u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
}

TEST(ScriptFaults, NewScriptIsReadableByItsOwnerOnly) {
  TempDir dir;
  LaunchOptions options{.directory = dir.path()};
  PtySession session(options);
  ASSERT_EQ(completeRun(session, Answers{}), 0);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "WILDCAT.SCR").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

struct FaultCase {
  const char* name;
  void (*prepare)(const TempDir&);
  std::optional<rlim_t> fileSizeLimit;
  int exitCode;
  std::string message;
  std::string sentence;  // on standard error
};

void oldScript(const TempDir& dir) {
  writeFile(dir / "WILDCAT.SCR", "OLD SCRIPT\r\n");
}
void directoryInTheWay(const TempDir& dir) {
  std::filesystem::create_directory(dir / "WILDCAT.SCR");
}

// Each fault ends the run with its number and leaves what was there before.
TEST(ScriptFaults, FailuresKeepTheOldScriptAndReportTheirNumber) {
  const FaultCase cases[] = {
      {"directory named WILDCAT.SCR", directoryInTheWay, std::nullopt, 5,
       "Runtime error 005 at 0001:0042.\r\n",
       "callwright: WILDCAT.SCR could not be written: a folder of that name is in the way (DOS "
       "error 5, access denied).\n"},
      {"file-size limit below the script's length", oldScript, rlim_t{1000}, 101,
       "Runtime error 101 at 0001:0061.\r\n",
       "callwright: WILDCAT.SCR could not be written: file too large (DOS error 101, disk write "
       "error).\n"},
      // The limit holds for the file standard error goes to, too.
      {"file-size limit of zero", oldScript, rlim_t{0}, 101, "Runtime error 101 at 0001:0061.\r\n",
       ""},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    auto before = snapshot(dir);
    TempDir logs;
    LaunchOptions options{.directory = dir.path(),
                          .fileSizeLimit = c.fileSizeLimit,
                          .captureStdout = true,
                          .stderrFile = logs / "stderr"};
    PtySession session(options);
    EXPECT_EQ(completeRun(session, Answers{}), c.exitCode);
    EXPECT_EQ(session.capturedStdout(), c.message);
    EXPECT_EQ(readFile(logs / "stderr"), c.sentence);
    EXPECT_EQ(snapshot(dir), before);
  }
}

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
        EXPECT_NE(out.find("See callwright(1)."), std::string::npos);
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
