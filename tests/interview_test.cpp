// The interview: what each question shows, how answers are taken and stored.
#include "interview/interview.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/program.hpp"
#include "interview/questions.hpp"
#include "support/core_run.hpp"
#include "support/screen_text.hpp"
#include "support/script_size.hpp"
#include "support/temp_dir.hpp"

namespace callwright {
namespace {

using console::Screen;
using testing::CoreRun;
using testing::runCore;
using testing::TempDir;
using testing::textAt;

using testing::Typed;

std::vector<std::string> scriptLines(const std::string& bytes) {
  return testing::crlfLines(bytes);
}

TEST(Questions, AnswerColumnsAndFixedTextsFitThePanel) {
  const int columns[12] = {41, 40, 48, 45, 47, 49, 40, 42, 40, 35, 35, 34};
  for (std::size_t i = 0; i < interview::Questions.size(); ++i) {
    const interview::Question& q = interview::Questions[i];
    EXPECT_EQ(interview::answerColumn(q), columns[i]) << q.prompt;
    EXPECT_LE(16 + static_cast<int>(q.label.size()) + q.labelIndent + 2 - 1, 65) << q.prompt;
    for (const interview::HelpLine& line : q.help) {
      EXPECT_GE(line.row, 13);
      EXPECT_LE(line.row, 16);
      EXPECT_LE(16 + static_cast<int>(line.text.before.size() + line.text.after.size()) - 1, 65)
          << line.text.before;
    }
    EXPECT_EQ(q.masked, q.answer == &Answers::Password);
  }
}

TEST(Interview, UpperCasingChangesOnlyAToZ) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"c:\\qwk", "C:\\QWK"},
      {"  mixed Case 123 ", "  MIXED CASE 123 "},
      {"caf\x82 \x84", "CAF\x82 \x84"},  // é and ä stay: code page 437 bytes are not letters here
      {"`az{", "`AZ{"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    interview::upperCase(text);
    EXPECT_EQ(text, c.out);
  }
}

// Typed in lower case, the Maple Hill answers give its header: nine
// answers stored in capitals, three as typed.
TEST(Interview, LowerCaseTypingIsStoredInCapitalsAndEchoedAsTyped) {
  Typed typed = {"Test User",  "Maple Hill", "maple", "secret", "c:\\qwk", "c:\\rep",
                 "c:\\qmodem", "5551234x",   "19200", "ten",    "t",       "zmodem"};
  CoreRun run = runCore(typed);
  std::vector<std::string> lines = scriptLines(run.script);
  ASSERT_EQ(lines.size(), 129u);
  EXPECT_EQ(lines[12], "ASSIGN      HOSTNAME     \"MAPLE HILL\"");
  EXPECT_EQ(lines[13], "ASSIGN      QWKFILE      MAPLE.QWK");
  EXPECT_EQ(lines[15], "ASSIGN      QWKPATH      C:\\QWK\\");
  EXPECT_EQ(lines[16], "ASSIGN      REPPATH      C:\\REP\\");
  EXPECT_EQ(lines[17], "ASSIGN      DOOR         T");
  EXPECT_EQ(lines[18], "ASSIGN      XFER         ZMODEM");
  EXPECT_EQ(lines[19], "ASSIGN      NAME         \"TEST USER\"");
  EXPECT_EQ(lines[20], "ASSIGN      TELNUM       \"ATDT 5551234x^M\"");
  EXPECT_EQ(lines[21], "ASSIGN      LIMIT        ten");
  EXPECT_EQ(lines[63], "WHEN           \"first name\"               \"*$NAME SECRET^M^M\"");
  // The echo stays as typed; help lines show the stored capitals.
  ASSERT_EQ(run.lineEnds.size(), 15u);
  EXPECT_EQ(textAt(run.lineEnds[1], 41, 10, 9), "Test User");
  EXPECT_EQ(textAt(run.lineEnds[4], 16, 14, 43), "The Password you use to logon to MAPLE HILL");
  EXPECT_EQ(textAt(run.lineEnds[8], 16, 14, 44), " The Phone number you use to call MAPLE HILL");
  EXPECT_EQ(textAt(run.lineEnds[6], 16, 14, 41), "    The Directory where MAPLE.REP can be ");
}

TEST(Interview, PasswordIsMaskedAndCannotBeCalledBack) {
  Typed typed{};
  typed[3] = "Sesame";
  typed[4] = "\x06";  // Ctrl-F at question 5
  CoreRun run = runCore(typed);
  EXPECT_EQ(textAt(run.lineEnds[4], 45, 10, 7), "****** ");
  std::vector<std::string> lines = scriptLines(run.script);
  ASSERT_EQ(lines.size(), 129u);
  EXPECT_EQ(lines[63], "WHEN           \"first name\"               \"*$NAME SESAME^M^M\"");
  EXPECT_EQ(lines[15], "ASSIGN      QWKPATH      \\");
  EXPECT_EQ(textAt(run.lineEnds[5], 47, 10, 6), "      ");
}

TEST(Interview, EmptyAnswersEverywhere) {
  CoreRun run = runCore(Typed{});
  ASSERT_EQ(run.waits.size(), 15u);
  EXPECT_EQ(run.script.size(), testing::kEmptyScriptBytes);
  // Help lines that show an empty field show nothing in its place.
  EXPECT_EQ(textAt(run.waits[4], 16, 14, 34), "The Password you use to logon to  ");
  EXPECT_EQ(run.waits[4].at(49, 14).attribute, 0x1A);  // the panel's blank, not written
  EXPECT_EQ(textAt(run.waits[5], 16, 14, 38), "    The Directory you want .QWK to be ");
}

// A long answer's echo runs over the border and wraps at column 80; the next
// panel clear wipes only columns 14 to 66 of rows 9 to 16.
TEST(Interview, LongAnswersWrapAndLeaveTheirEchoOutsideThePanel) {
  Typed typed{};
  typed[5] = std::string(126, 'r');   // question 6, answer column 49
  typed[11] = std::string(130, 'p');  // question 12, answer column 34; 126 are taken
  CoreRun run = runCore(typed);
  const Screen& atEnter6 = run.lineEnds[6];
  EXPECT_EQ(textAt(atEnter6, 49, 10, 32), std::string(32, 'r'));
  EXPECT_EQ(textAt(atEnter6, 1, 11, 80), std::string(80, 'r'));
  EXPECT_EQ(textAt(atEnter6, 1, 12, 14), std::string(14, 'r'));
  EXPECT_EQ(atEnter6.at(15, 12).glyph, ' ');
  EXPECT_EQ(atEnter6.at(1, 11).attribute, 0x1E);  // Yellow on Blue over the backdrop

  const Screen& question7 = run.waits[7];
  EXPECT_EQ(textAt(question7, 67, 10, 14), std::string(14, 'r'));  // over the shadow and backdrop
  EXPECT_EQ(textAt(question7, 1, 11, 13), std::string(13, 'r'));
  EXPECT_EQ(question7.at(14, 11).glyph, 0xB3);  // the side row is back
  EXPECT_EQ(textAt(question7, 1, 12, 13), std::string(13, 'r'));
  EXPECT_EQ(textAt(question7, 16, 12, 32), "              \"QMODEM DIRECTORY\"");

  const Screen& atEnter12 = run.lineEnds[12];
  EXPECT_EQ(textAt(atEnter12, 34, 10, 47), std::string(47, 'p'));
  EXPECT_EQ(textAt(atEnter12, 1, 11, 79), std::string(79, 'p'));
  EXPECT_EQ(atEnter12.column(), 80);  // 47 + 79 = 126: the rest was not taken
  EXPECT_EQ(atEnter12.row(), 11);
  std::vector<std::string> lines = scriptLines(run.script);
  ASSERT_EQ(lines.size(), 129u);
  EXPECT_EQ(lines[18], "ASSIGN      XFER         " + std::string(126, 'P'));
  EXPECT_EQ(lines[16], "ASSIGN      REPPATH      " + std::string(126, 'R') + "\\");
}

// A 60-character BBS name runs past the border in the help lines of
// questions 4 and 8; the help line below is written over the wrapped part.
TEST(Interview, LongNameInAHelpLineWraps) {
  Typed typed{};
  typed[1] = std::string(30, 'n') + std::string(30, 'm');
  CoreRun run = runCore(typed);
  const std::string name = std::string(30, 'N') + std::string(30, 'M');
  const Screen& question4 = run.waits[4];
  EXPECT_EQ(textAt(question4, 49, 14, 60), name);   // to column 80, then row 15 from column 1
  EXPECT_EQ(question4.at(29, 15).attribute, 0x1A);  // the panel, after the 28 wrapped characters
  const Screen& question8 = run.waits[8];
  EXPECT_EQ(textAt(question8, 50, 14, 31), name.substr(0, 31));
  // The wrap comes after the panel clear, so it covers the border column too.
  EXPECT_EQ(textAt(question8, 1, 15, 15), name.substr(31, 15));
  EXPECT_EQ(textAt(question8, 16, 15, 43), "       Include any Prefix's you might need.");
  EXPECT_EQ(question8.at(17, 17).glyph, 0xCD);  // the bottom border is never written over
}

TEST(Interview, LongAnswersOnTheCompletionScreenRunOnButNeverReachRow18) {
  Typed typed{};
  typed[2] = std::string(126, 'k');  // mail packet
  typed[6] = std::string(126, 'd');  // Qmodem directory
  CoreRun run = runCore(typed);
  const Screen& completion = run.waits[14];
  // Line 5 is drawn last of the white lines: its packet name runs to row 17.
  EXPECT_EQ(textAt(completion, 11, 15, 36), "  and enter this command: QMODEM /S=");
  // 34 characters on row 15, 80 on row 16, 12 on row 17, where the closing
  // line, drawn after it, covers the last two.
  EXPECT_EQ(textAt(completion, 47, 15, 124), std::string(124, 'K'));
  EXPECT_EQ(textAt(completion, 8, 18, 2), "\xD4\xCD");  // the bottom border stands
  EXPECT_EQ(completion.at(73, 18).glyph, 0xB0);
  EXPECT_EQ(completion.at(1, 1).glyph, 0xDA);  // nothing scrolled
  EXPECT_EQ(textAt(completion, 11, 17, 43), "                 ENJOY - and Happy BBS'ing!");
}

}  // namespace
}  // namespace callwright
