// The generated script, written to a real directory and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "interview/interview.hpp"
#include "interview/questions.hpp"
#include "script/script_writer.hpp"
#include "scripted/maple_hill.hpp"
#include "support/script_size.hpp"
#include "support/temp_dir.hpp"

namespace callwright {
namespace {

using testing::crlfLines;
using testing::readFile;
using testing::TempDir;

// Runs the writer on the answers and hands back the raw bytes of the file it left. The caller owns
// the directory, so the file is still there if a test wants to look at it again.
std::string writeAndRead(const Answers& answers, const TempDir& dir) {
  script::writeScript(answers, dir.path().string());
  return readFile(dir / "WILDCAT.SCR");
}

// The Maple Hill account as the interview stores it: each typed line in its
// field, capitals where the question keeps them.
Answers mapleHill() {
  Answers answers;
  // The typed lines and the questions are matched by index alone, so the two tables must stay in
  // the same order. Each question holds a pointer to member that selects its field in the answers.
  for (std::size_t i = 0; i < interview::Questions.size(); ++i) {
    std::string& field = answers.*interview::Questions[i].answer;
    field = scripted::kMapleHillTyped[i];
    // The reference lets the capitals be made in place, so the stored field changes and not a
    // copy.
    if (interview::Questions[i].upperCased) interview::upperCase(field);
  }
  return answers;
}

TEST(Script, TheMapleHillHeaderIsVerbatim) {
  TempDir dir;
  std::string bytes = writeAndRead(mapleHill(), dir);
  // The values start at column 26, except that of INITIAL, which has one more space before it and
  // starts at column 27. That extra space is part of the expected bytes and must not be tidied
  // away.
  const std::string header =
      "TURNON      8_BIT\r\n"
      "TURNOFF     LINEFEED\r\n"
      "TURNOFF     NOISE\r\n"
      "TURNOFF     MUSIC\r\n"
      "TURNON      SCROLL\r\n"
      "TURNOFF     PRINT\r\n"
      "TURNOFF     ECHO\r\n"
      "TURNOFF     SPLIT\r\n"
      "TURNON      STATUSLN\r\n"
      "TURNOFF     DOORWAY\r\n"
      "STRING      QWKFILE REPFILE QWKPATH REPPATH TELNUM LIMIT\r\n"
      "STRING      INITIAL DOOR XFER NAME HOSTNAME\r\n"
      "ASSIGN      HOSTNAME     \"MAPLE HILL\"\r\n"
      "ASSIGN      QWKFILE      MAPLE.QWK\r\n"
      "ASSIGN      REPFILE      MAPLE.REP\r\n"
      "ASSIGN      QWKPATH      C:\\QWK\\\r\n"
      "ASSIGN      REPPATH      C:\\REP\\\r\n"
      "ASSIGN      DOOR         T\r\n"
      "ASSIGN      XFER         Z\r\n"
      "ASSIGN      NAME         \"TEST USER\"\r\n"
      "ASSIGN      TELNUM       \"ATDT 5551234^M\"\r\n"
      "ASSIGN      LIMIT        10\r\n"
      "ASSIGN      INITIAL       \"ATZE0^M\"\r\n"
      "SETCOMM     19200 8 NONE 1\r\n";
  // A script shorter than the header gives a shorter substring, so it fails the comparison instead
  // of throwing.
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // The size covers what follows the header. Besides the password, the answers put 57 bytes into
  // the file: 10 for the BBS name, twice 5 for the packet, 6 and 6 for the directories, 1 and 1
  // for door and protocol, 9 for the name, 7 for the phone, 2 for the retries and 5 for the baud
  // rate.
  EXPECT_EQ(bytes.size(), 3637u + 6u);  // 3637 plus the password's six bytes
}

// With no answers at all the file is the fixed skeleton.
TEST(Script, SkeletonHasItsLengthAndLineStructure) {
  TempDir dir;
  std::string bytes = writeAndRead(Answers{}, dir);
  EXPECT_EQ(bytes.size(), testing::kEmptyScriptBytes);
  // The next check subtracts 6 from an unsigned size. On a shorter file that would wrap to a huge
  // position and substr would throw, so the test stops here first.
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "EXIT\r\n");

  std::vector<std::string> lines = crlfLines(bytes);
  ASSERT_EQ(lines.size(), 129u);
  std::size_t headerBytes = 0;
  // The split lines no longer carry their CR LF, so 2 is added back for each to get the bytes in
  // the file.
  for (std::size_t i = 0; i < 24; ++i) headerBytes += lines[i].size() + 2;
  EXPECT_EQ(headerBytes, 654u);

  // Every line ends in CR LF; no bare CR or LF stands inside a line.
  for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);

  // Each of the nine blocks opens with an empty line, and only they are empty.
  const std::vector<std::size_t> separators = {25, 35, 54, 60, 78, 96, 106, 116, 124};
  // Script lines are numbered from 1 as in an editor, while the vector counts from 0, hence the
  // subtraction. The header's 24 lines are left out.
  for (std::size_t number = 25; number <= 129; ++number) {
    bool isSeparator = std::find(separators.begin(), separators.end(), number) != separators.end();
    EXPECT_EQ(lines[number - 1].empty(), isSeparator) << "line " << number;
  }

  // No line of the call procedure ends in a space.
  for (std::size_t number = 25; number <= 129; ++number) {
    // The header is exempt from this rule: with empty answers, lines such as the ones for DOOR and
    // XFER end in the spaces that lead up to the missing value.
    const std::string& line = lines[number - 1];
    // Calling back() on an empty string is undefined, and the nine separators are empty.
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << "line " << number;
    }
  }
}

TEST(Script, CommentLinesHaveTheirDashesAndLengths) {
  TempDir dir;
  std::vector<std::string> lines = crlfLines(writeAndRead(Answers{}, dir));
  ASSERT_EQ(lines.size(), 129u);
  // One comment line of the script: its number counted from 1, the dashes before the title, the
  // title, and the dashes after it.
  struct Comment {
    std::size_t line;
    std::size_t before;
    std::string title;
    std::size_t after;
  };
  const Comment comments[] = {
      {26, 28, "Initialize the Modem", 22},
      {36, 29, "Dial the Board", 27},
      {61, 20, "We have connected to the System", 18},
      {79, 20, "Call for the Download of the Mail Packet", 9},
      {97, 26, "Lets Upload the Replies", 21},
      {117, 27, "Lets get out of Here", 22},
  };
  for (const Comment& c : comments) {
    std::string expected =
        ";" + std::string(c.before, '-') + " " + c.title + " " + std::string(c.after, '-');
    EXPECT_EQ(lines[c.line - 1], expected) << "line " << c.line;
  }
}

// Commands take their first operand at column 16, and a second operand at
// column 33 in the dialling block and at column 43 in blocks 4 to 7.
TEST(Script, CallProcedureOperandsStandInTheirColumns) {
  TempDir dir;
  std::vector<std::string> lines = crlfLines(writeAndRead(Answers{}, dir));
  ASSERT_EQ(lines.size(), 129u);
  // A label must match a whole line, colon included. A new label missing from this list would be
  // taken for a command and fail for having no operand.
  const std::vector<std::string> labels = {
      "INIT:", "GETON:",     "AGAIN:",  "ONTHESYSTEM:", "DOWNSECTION:",
      "DL:",   "UPSECTION:", "SENDEM:", "ALLDONE:",     "GETOUT:"};
  int labelCount = 0;
  int commandCount = 0;
  for (std::size_t number = 25; number <= 129; ++number) {
    const std::string& line = lines[number - 1];
    // Separators and comment lines count neither as labels nor as commands.
    if (line.empty() || line[0] == ';') continue;
    if (std::find(labels.begin(), labels.end(), line) != labels.end()) {
      ++labelCount;
      continue;
    }
    ++commandCount;
    // These three take no operand. They are counted as commands first and then leave the column
    // checks.
    if (line == "CLRSCR" || line == "HANGUP" || line == "EXIT") continue;
    std::size_t word = line.find(' ');
    ASSERT_NE(word, std::string::npos) << line;
    // The search starts at the space that ends the command word, so it finds the first character
    // of the first operand. Index 15 is column 16.
    EXPECT_EQ(line.find_first_not_of(' ', word), 15u) << "line " << number << ": " << line;
    std::size_t column = 0;
    if (number >= 35 && number <= 53) column = 33;
    if (number >= 60 && number <= 115) column = 43;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    bool hasSecondOperand = line.rfind("WHEN", 0) == 0 || line.rfind("IF", 0) == 0 ||
                            line.rfind("TIMEOUT", 0) == 0 || line.rfind("EXIST", 0) == 0;
    if (column == 0 || !hasSecondOperand) continue;
    ASSERT_GT(line.size(), column) << line;
    // The second operand must start exactly at its column, with a space just before it. In WHEN
    // "scape" the 4 letters, 11 spaces, 7 characters of the quoted word and 20 spaces fill 42
    // columns, so the reply starts at column 43.
    EXPECT_EQ(line[column - 2], ' ') << "line " << number << ": " << line;
    EXPECT_NE(line[column - 1], ' ') << "line " << number << ": " << line;
  }
  // With the 9 separators and 6 comment lines, the 10 labels and 80 commands account for the 105
  // lines from 25 to 129.
  EXPECT_EQ(labelCount, 10);
  EXPECT_EQ(commandCount, 80);
}

// The cases users hit: empty fields, odd characters, long answers. Each row
// names the line and what it must read.
TEST(Script, AnswersAreCopiedByteForByte) {
  // A row sets one answer through its pointer to member and leaves the others empty, so the
  // expected line depends on that answer alone.
  struct Case {
    const char* name;
    std::string Answers::*field;
    std::string value;
    std::size_t line;
    std::string expected;
  };
  const std::string longAnswer(126, 'X');
  const Case cases[] = {
      {"empty BBS name", &Answers::BbsName, "", 13, "ASSIGN      HOSTNAME     \"\""},
      {"quote in BBS name", &Answers::BbsName, "THE \"BEST\" BBS", 13,
       "ASSIGN      HOSTNAME     \"THE \"BEST\" BBS\""},
      {"empty packet", &Answers::MailPacket, "", 14, "ASSIGN      QWKFILE      .QWK"},
      {"packet with extension", &Answers::MailPacket, "MAPLE.QWK", 15,
       "ASSIGN      REPFILE      MAPLE.QWK.REP"},
      {"empty QWK directory", &Answers::QwkDirectory, "", 16, "ASSIGN      QWKPATH      \\"},
      {"root directory", &Answers::ReplyDirectory, "C:\\", 17, "ASSIGN      REPPATH      C:\\\\"},
      {"empty door", &Answers::DoorCommand, "", 18, "ASSIGN      DOOR         "},
      {"empty protocol", &Answers::Protocol, "", 19, "ASSIGN      XFER         "},
      {"quote in logon name", &Answers::LogonName, "JO \"ACE\"", 20,
       "ASSIGN      NAME         \"JO \"ACE\"\""},
      {"empty phone", &Answers::PhoneNumber, "", 21, "ASSIGN      TELNUM       \"ATDT ^M\""},
      {"phone as typed", &Answers::PhoneNumber, "9,1555x", 21,
       "ASSIGN      TELNUM       \"ATDT 9,1555x^M\""},
      {"empty retries", &Answers::Retries, "", 22, "ASSIGN      LIMIT        "},
      {"non-numeric retries", &Answers::Retries, "ten", 22, "ASSIGN      LIMIT        ten"},
      {"empty baud rate", &Answers::BaudRate, "", 24, "SETCOMM      8 NONE 1"},
      {"code page 437 bytes", &Answers::BbsName, "CAF\x82 \xDB", 13,
       "ASSIGN      HOSTNAME     \"CAF\x82 \xDB\""},
      {"longest answer", &Answers::LogonName, longAnswer, 20,
       "ASSIGN      NAME         \"" + longAnswer + "\""},
      {"empty password", &Answers::Password, "", 64,
       "WHEN           \"first name\"               \"*$NAME ^M^M\""},
      {"password", &Answers::Password, "OPEN SESAME", 64,
       "WHEN           \"first name\"               \"*$NAME OPEN SESAME^M^M\""},
      {"quote in password", &Answers::Password, "PA\"SS", 64,
       "WHEN           \"first name\"               \"*$NAME PA\"SS^M^M\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each row keeps one row's script from being read as the next one's.
    TempDir dir;
    Answers answers;
    answers.*c.field = c.value;
    std::string bytes = writeAndRead(answers, dir);
    std::vector<std::string> lines = crlfLines(bytes);
    ASSERT_EQ(lines.size(), 129u);
    EXPECT_EQ(lines[c.line - 1], c.expected);
    // The mail packet goes into both the QWKFILE and the REPFILE line, so its length counts twice:
    // MAPLE.QWK has 9 bytes and adds 18. The other answers in the table add their length once.
    // This size check also catches a stray change on a line the row does not name.
    std::size_t counted = c.field == &Answers::MailPacket ? 2 : 1;
    EXPECT_EQ(bytes.size(), testing::kEmptyScriptBytes + counted * c.value.size());
  }
}

TEST(Script, FixedLinesThatAreEasyToGetWrong) {
  TempDir dir;
  std::vector<std::string> lines = crlfLines(writeAndRead(Answers{}, dir));
  ASSERT_EQ(lines.size(), 129u);
  // The escape reply: 46 bytes, the only bytes outside printable ASCII.
  const std::string escapeLine =
      "WHEN" + std::string(11, ' ') + "\"scape\"" + std::string(20, ' ') + "\"\x1b\x1b\"";
  EXPECT_EQ(lines[62], escapeLine);
  EXPECT_EQ(lines[62].size(), 46u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 62) continue;
    // A byte above 127 fails whether char is signed or not: as a negative number it is below 32,
    // as a positive one above 126.
    for (char byte : lines[i]) EXPECT_TRUE(byte >= 32 && byte <= 126) << "line " << i + 1;
  }
  // The DOS line opens a quote and never closes it.
  EXPECT_EQ(lines[113], "DOS            \"DEL $REPPATH$REPFILE");
  EXPECT_EQ(lines[128], "EXIT");
  EXPECT_EQ(lines[126], "SEND           \"ATZ^M^~^~^~^~^~^~ATH1M0^M\"");
}

// The password stands only in line 64.
TEST(Script, PasswordStandsOnlyInItsLine) {
  TempDir dir;
  Answers answers;
  answers.Password = "ZQXJ";
  std::vector<std::string> lines = crlfLines(writeAndRead(answers, dir));
  ASSERT_EQ(lines.size(), 129u);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].find("ZQXJ") != std::string::npos, i == 63) << "line " << i + 1;
}

TEST(ScriptFile, ExistingScriptIsReplacedWhole) {
  TempDir dir;
  // The old file is longer than the 3643 bytes of the new script, so writing over it without
  // cutting it off would leave a tail and show in the size.
  testing::writeFile(dir / "WILDCAT.SCR", std::string(10000, 'o'));
  script::writeScript(mapleHill(), dir.path().string());
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR").size(), 3643u);
  // The name list also shows that no temporary or backup file stays beside the script.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
}

TEST(ScriptFile, DirectoryInTheWayIsAccessDenied) {
  TempDir dir;
  // A directory that bears the script's name makes it impossible to put a file there, even for a
  // user with full rights.
  std::filesystem::create_directory(dir / "WILDCAT.SCR");
  try {
    script::writeScript(Answers{}, dir.path().string());
    // Reached only if writeScript returns normally. An exception of another type is not caught
    // below and fails the test as well.
    FAIL() << "the run went on";
  } catch (const errors::RunEnded& end) {
    EXPECT_EQ(end.exitCode(), 5);
    EXPECT_EQ(end.message(), "Runtime error 005 at 0001:0042.\r\n");
  }
  // The failed run must leave the directory as it found it: the obstacle is neither removed nor
  // replaced, and nothing is added.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "WILDCAT.SCR"));
}

TEST(ScriptFile, MissingDirectoryIsPathNotFoundOrFileNotFound) {
  TempDir dir;
  try {
    // The subdirectory is never created, so the writer is expected to report the missing path and
    // not to make it.
    script::writeScript(Answers{}, (dir / "gone").string());
    FAIL() << "the run went on";
  } catch (const errors::RunEnded& end) {
    // POSIX says there is no such file; Windows, as DOS did, that there is
    // no such path.
#ifdef _WIN32
    EXPECT_EQ(end.exitCode(), 3);
#else
    EXPECT_EQ(end.exitCode(), 2);
#endif
  }
}

TEST(RunError, TheMessageGivesTheNumberAndTheAddress) {
  // The number is padded to three decimal digits, so 2 becomes 002 while 101 stays as it is. Both
  // halves of the address are four hexadecimal digits in capitals, so 0x00AB gives 00AB.
  EXPECT_EQ(errors::runtimeErrorMessage(101, {0x0001, 0x00AB}),
            "Runtime error 101 at 0001:00AB.\r\n");
  EXPECT_EQ(errors::runtimeErrorMessage(2, {0xBEEF, 0x0007}),
            "Runtime error 002 at BEEF:0007.\r\n");
}

}  // namespace
}  // namespace callwright
