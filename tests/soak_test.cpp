// Many complete runs in a row with random answers: each script must follow
// its size from the answers' lengths (kEmptyScriptBytes and each answer the script
// holds, the mail packet's twice) and hold each answer whole on its line. The seed is
// printed, and CALLWRIGHT_SOAK_SEED replays a run of runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/script_size.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

// About one answer in ten draws its length from 0 to 126, the others from 0 to 24, so empty and
// very long answers both turn up. Every draw advances the shared generator, so adding or
// reordering draws changes all later answers for the same seed.
std::string randomAnswer(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::size_t length = kind(random) == 0
                           ? std::uniform_int_distribution<std::size_t>(0, 126)(random)
                           : std::uniform_int_distribution<std::size_t>(0, 24)(random);
  std::string answer;
  for (std::size_t i = 0; i < length; ++i) {
    // Roughly eight bytes in ten are printable ASCII, the rest 127 to 255. Nothing below 32 is
    // made, so an answer cannot contain an Enter or an escape that would act as a key.
    int byte = kind(random) < 8 ? std::uniform_int_distribution<int>(32, 126)(random)
                                : std::uniform_int_distribution<int>(127, 255)(random);
    answer += static_cast<char>(byte);
  }
  return answer;
}

// Changes only the letters a to z, by subtracting 32: 97 becomes 65. Bytes above 127 stay as they
// are, and the length never changes.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

TEST(Soak, TwoHundredRunsWithRandomAnswers) {
  unsigned seed = 20261222;
  if (const char* given = std::getenv("CALLWRIGHT_SOAK_SEED"))
    seed = static_cast<unsigned>(std::atol(given));
  // One generator serves all runs, so replaying a late failure means starting again from run 0
  // with its seed. The standard fixes the engine's output but not that of the distributions, so
  // another standard library may give other answers.
  std::mt19937 random(seed);
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run));
    Answers typed;
    for (std::string Answers::*field : kAnswerFields) typed.*field = randomAnswer(random);
    TempDir dir;
    // Declared after the directory, the session is destroyed before it.
    PtySession session({.directory = dir.path()});
    ASSERT_EQ(completeRun(session, typed), 0);

    // Stored: nine upper-cased, three as typed.
    Answers s = typed;
    // The list points into the copy, so what was typed stays unchanged. Phone number, baud rate
    // and retries are missing from it because they keep their case.
    for (std::string* field :
         {&s.LogonName, &s.BbsName, &s.MailPacket, &s.Password, &s.QwkDirectory, &s.ReplyDirectory,
          &s.QmodemDirectory, &s.DoorCommand, &s.Protocol})
      *field = upper(*field);
    std::string bytes = readFile(dir / "WILDCAT.SCR");
    // The Qmodem directory is typed but left out of the sum, since the script does not hold it.
    std::size_t expected = kEmptyScriptBytes + s.LogonName.size() + s.BbsName.size() +
                           2 * s.MailPacket.size() + s.Password.size() + s.QwkDirectory.size() +
                           s.ReplyDirectory.size() + s.PhoneNumber.size() + s.BaudRate.size() +
                           s.Retries.size() + s.DoorCommand.size() + s.Protocol.size();
    ASSERT_EQ(bytes.size(), expected);
    std::vector<std::string> lines = crlfLines(bytes);
    ASSERT_EQ(lines.size(), 129u);
    // Indexes are one below the script's line numbers. Index 22, the INITIAL line, is skipped
    // because it holds no answer.
    EXPECT_EQ(lines[12], "ASSIGN      HOSTNAME     \"" + s.BbsName + "\"");
    EXPECT_EQ(lines[13], "ASSIGN      QWKFILE      " + s.MailPacket + ".QWK");
    EXPECT_EQ(lines[14], "ASSIGN      REPFILE      " + s.MailPacket + ".REP");
    EXPECT_EQ(lines[15], "ASSIGN      QWKPATH      " + s.QwkDirectory + "\\");
    EXPECT_EQ(lines[16], "ASSIGN      REPPATH      " + s.ReplyDirectory + "\\");
    EXPECT_EQ(lines[17], "ASSIGN      DOOR         " + s.DoorCommand);
    EXPECT_EQ(lines[18], "ASSIGN      XFER         " + s.Protocol);
    EXPECT_EQ(lines[19], "ASSIGN      NAME         \"" + s.LogonName + "\"");
    EXPECT_EQ(lines[20], "ASSIGN      TELNUM       \"ATDT " + s.PhoneNumber + "^M\"");
    EXPECT_EQ(lines[21], "ASSIGN      LIMIT        " + s.Retries);
    EXPECT_EQ(lines[23], "SETCOMM     " + s.BaudRate + " 8 NONE 1");
    EXPECT_EQ(lines[63],
              "WHEN           \"first name\"               \"*$NAME " + s.Password + "^M^M\"");
    // The EXPECT checks let a run go on after a mismatch, so this ends the test after the first
    // bad run, with all of that run's mismatches reported.
    if (::testing::Test::HasFailure()) return;
  }
}

// One complete run under valgrind's memcheck: no invalid access, no
// uninitialised value, no definite leak.
TEST(Memcheck, AFullRunIsClean) {
#ifdef CALLWRIGHT_SANITIZED
  GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#else
  TempDir dir;
  // Valgrind normally passes on the program's own exit code. With 99 set for errors, a memory
  // error shows up as a result other than 0 in the check below.
  PtySession session({.directory = dir.path(),
                      .wrapper = {"valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                                  "--errors-for-leak-kinds=definite"}});
  Answers answers;
  answers.LogonName = "Test User";
  answers.Password = "secret";
  answers.BbsName = std::string(60, 'b');
  EXPECT_EQ(completeRun(session, answers), 0);
  // The three answers set above add 9, 6 and 60 bytes; the others are empty and add nothing.
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR").size(), kEmptyScriptBytes + 9 + 6 + 60);
#endif
}

}  // namespace
}  // namespace callwright::testing
