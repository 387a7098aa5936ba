// Failures while the script is written, through the real binary: the old
// script is never lost and the run ends with the run-time error message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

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

}  // namespace
}  // namespace callwright::testing
