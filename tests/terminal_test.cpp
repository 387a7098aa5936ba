// The real binary in a pseudo-terminal, read by libvterm: what the user sees,
// and the terminal given back as it was on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>

#include "support/capability.hpp"
#include "support/core_run.hpp"
#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/screen_difference.hpp"
#include "support/screen_text.hpp"
#include "support/script_size.hpp"
#include "support/temp_dir.hpp"
#include "terminal/terminal_rules.hpp"

namespace callwright::testing {
namespace {

// The facts the binary reads: today's date and the kernel's version.
console::Date today() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

console::OsVersion kernelVersion() {
  utsname name{};
  uname(&name);
  return terminal::versionFromRelease(name.release);
}

CoreRun expectedRun(const Typed& typed) {
  return runCore(typed, kernelVersion(), today());
}

Answers answersFrom(const Typed& typed) {
  Answers answers;
  for (std::size_t i = 0; i < kAnswerFields.size(); ++i) answers.*kAnswerFields[i] = typed[i];
  return answers;
}

// The whole run of the Maple Hill account, typed as a user types it: the
// terminal shows each screen exactly as the core draws it.
TEST(EndToEnd, TheMapleHillAccountShowsEveryScreenAndWritesTheScript) {
  TempDir dir;
  CoreRun expected = expectedRun(mapleHillTyped());
  Answers answers = answersFrom(mapleHillTyped());
  PtySession session({.directory = dir.path()});

  ASSERT_TRUE(reachWelcomeWait(session));
  session.settle();
  EXPECT_EQ(difference(expected.waits[0], session.view()), "") << "welcome";
  session.type("\r");
  for (int number = 1; number <= 12; ++number) {
    ASSERT_TRUE(reachQuestion(session, number));
    session.settle(std::chrono::milliseconds(30));
    if (number == 1 || number == 4) {
      EXPECT_EQ(difference(expected.waits[static_cast<std::size_t>(number)], session.view()), "")
          << "question " << number;
    }
    answerQuestion(session, number, answers);
  }
  ASSERT_TRUE(reachInterviewEnd(session));
  session.settle();
  EXPECT_EQ(difference(expected.waits[13], session.view()), "") << "end of interview";
  session.type("\r");
  ASSERT_TRUE(reachCompletionWait(session));
  session.settle();
  EXPECT_EQ(difference(expected.waits[14], session.view()), "") << "completion";
  session.type("\r");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(difference(expected.last, session.view()), "") << "exit";
  expectModesRestored(session);
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR"), expected.script);
  // The script with empty answers is kEmptyScriptBytes long; the Maple Hill answers add 63.
  EXPECT_EQ(expected.script.size(), kEmptyScriptBytes + 63u);
}

TEST(EndToEnd, EnterAloneAtEveryQuestionRunsToTheEnd) {
  TempDir dir;
  PtySession session({.directory = dir.path()});
  EXPECT_EQ(completeRun(session, Answers{}), 0);
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR").size(), kEmptyScriptBytes);
  EXPECT_EQ(difference(expectedRun(Typed{}).last, session.view()), "");
}

// Ctrl-C is the PC's Ctrl-Break: "^C" at the cursor, exit code 255, and no
// script when it comes before the interview's end.
TEST(EndToEnd, CtrlCAtTheWelcomeWaitEndsWith255) {
  TempDir dir;
  writeFile(dir / "WILDCAT.SCR", "OLD\r\n");
  PtySession session({.directory = dir.path()});
  ASSERT_TRUE(reachWelcomeWait(session));
  auto start = session.cursor();
  session.type("ab");
  // The echo lands on the status bar right after the version text.
  ASSERT_TRUE(session.waitUntil([&] { return session.cursor() != start; }));
  session.settle(std::chrono::milliseconds(50));
  auto [column, row] = session.cursor();
  session.type(keys::kCtrlC);
  EXPECT_EQ(session.waitForExit(), 255);
  // "^C" and CR LF at the cursor; on row 25 the line end scrolls the screen.
  EXPECT_EQ(session.textAt(column, row == 25 ? 24 : row, 2), "^C");
  EXPECT_EQ(session.cursor(), std::make_pair(1, row == 25 ? 25 : row + 1));
  expectModesRestored(session);
  EXPECT_EQ(readFile(dir / "WILDCAT.SCR"), "OLD\r\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
}

// Started in a window smaller than 80x25, the program asks it to grow and
// otherwise waits with a notice; the run begins as usual the moment the
// window fits, and Ctrl-C at the notice leaves nothing behind.
TEST(EndToEnd, ASmallWindowAtTheStartIsAskedToGrowOrWaitedFor) {
  const CoreRun expected = expectedRun(Typed{});
  struct Case {
    const char* name;
    int columns;
    int rows;
    bool growsOnRequest;
    bool leaveAtTheNotice;
  };
  const Case cases[] = {
      {"80x24, made larger by hand", 80, 24, false, false},
      {"79x25, made larger by hand", 79, 25, false, false},
      {"40x10, made larger by hand", 40, 10, false, false},
      {"80x24, Ctrl-C at the notice", 80, 24, false, true},
      {"80x24 on a terminal that grows when asked", 80, 24, true, false},
      {"100x20 on a terminal that grows when asked", 100, 20, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession session({.directory = dir.path(),
                        .columns = c.columns,
                        .rows = c.rows,
                        .growsOnRequest = c.growsOnRequest});
    const std::string notice = "80x25 needed, this window is " + std::to_string(c.columns) + "x" +
                               std::to_string(c.rows) + ".";
    if (c.growsOnRequest) {
      // No notice at all: the wider dimension kept, the other grown.
      ASSERT_TRUE(reachWelcomeWait(session));
      EXPECT_EQ(session.output().find("needed"), std::string::npos);
      EXPECT_EQ(session.view().columns(), std::max(c.columns, 80));
      EXPECT_EQ(session.view().rows(), 25);
    } else {
      ASSERT_TRUE(session.waitForText(1, 1, notice)) << session.rowText(1);
      if (c.leaveAtTheNotice) {
        session.type(keys::kCtrlC);
        EXPECT_EQ(session.waitForExit(), 1);
        std::string sentence =
            "callwright needs a terminal of at least 80 columns by 25 rows; this one has " +
            std::to_string(c.columns) + " columns by " + std::to_string(c.rows) + " rows.";
        EXPECT_NE(session.output().find(sentence + "\r\n"), std::string::npos);
        EXPECT_EQ(session.rowText(1).find("needed"), std::string::npos);  // the notice is gone
        expectModesRestored(session);
        EXPECT_TRUE(dir.names().empty());
        continue;
      }
      // Typed while the program is stopped, then the window made larger:
      // the keys still wait unread when the resize is seen.
      session.stop();
      session.type("typed at the notice");
      session.resize(80, 25);
      session.signal(SIGWINCH);
      session.signal(SIGCONT);
      ASSERT_TRUE(reachWelcomeWait(session));
    }
    session.settle();
    EXPECT_EQ(difference(expected.waits[0], session.view()), "");
    EXPECT_EQ(completeRun(session, Answers{}), 0);  // the keys at the notice were not taken
    EXPECT_EQ(readFile(dir / "WILDCAT.SCR").size(), kEmptyScriptBytes);
  }
}

TEST(EndToEnd, NoTerminalIsRefusedWithoutDrawing) {
  TempDir dir;
  PtySession session({.directory = dir.path(), .withoutTerminal = true});
  EXPECT_EQ(session.waitForExit(), 1);
  EXPECT_EQ(session.output(),
            "callwright needs a terminal to run in: start it from a terminal window of at least 80 "
            "columns by 25 rows.\n");  // standard error, on a pipe
  EXPECT_TRUE(dir.names().empty());
}

// With the terminal on the standard streams but no controlling terminal (su
// -c and setsid -w start a program so), the run goes on where the program
// that started it holds the terminal and waits, Ctrl-C read as a key;
// where nobody known holds it, it is refused, nothing drawn. Without
// Linux's view of other processes nobody is known to wait.
TEST(EndToEnd, WithoutAControllingTerminalItRunsOnlyWhereItsStarterWaits) {
#ifdef CALLWRIGHT_LINUX_EXTRAS
  const bool seesWhoWaits = true;
  const std::string refused =
      "callwright has a terminal but not as its controlling terminal, so another program may "
      "read the keys typed for it, the password's among them: start it in the terminal itself, "
      "or through a command that waits for it (su -c, setsid -w).\r\n";
#else
  const bool seesWhoWaits = false;
  const std::string refused =
      "callwright has a terminal but not as its controlling terminal, so another program may "
      "read the keys typed for it, the password's among them: start it in the terminal "
      "itself.\r\n";
#endif
  struct Row {
    ControllingTerminal controlling;
    const char* keys;  // at the welcome wait; nullptr: the whole run
    int exitCode;
  } rows[] = {
      {ControllingTerminal::kNoneStarterWaits, nullptr, 0},
      {ControllingTerminal::kNoneStarterWaits, "\x03", 255},
      {ControllingTerminal::kNoneStarterAway, nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.exitCode);
    TempDir dir;
    PtySession session({.directory = dir.path(), .controlling = row.controlling});
    if (row.exitCode == 1 || !seesWhoWaits) {
      EXPECT_EQ(session.waitForExit(), 1);
      EXPECT_EQ(session.output(), refused);
      EXPECT_TRUE(dir.names().empty());
      continue;
    }
    if (row.keys == nullptr) {
      EXPECT_EQ(completeRun(session, Answers{}), 0);
      EXPECT_EQ(readFile(dir / "WILDCAT.SCR").size(), kEmptyScriptBytes);
    } else {
      ASSERT_TRUE(reachWelcomeWait(session));
      session.type(row.keys);
      EXPECT_EQ(session.waitForExit(), row.exitCode);
      EXPECT_TRUE(dir.names().empty());
    }
    expectModesRestored(session);
  }
}

// With standard output sent elsewhere the screen still runs on the terminal;
// standard output receives the run-time error message and nothing else.
TEST(EndToEnd, StandardOutputCarriesOnlyTheRunTimeErrorMessage) {
  TempDir dir;
  TempDir logs;
  std::filesystem::create_directory(dir / "WILDCAT.SCR");
  PtySession session({.directory = dir.path(), .stdoutFile = logs / "out.log"});
  EXPECT_EQ(completeRun(session, Answers{}), 5);
  EXPECT_EQ(readFile(logs / "out.log"), "Runtime error 005 at 0001:0042.\r\n");
  EXPECT_NE(session.output().find("Welcome to Callwright!"), std::string::npos);
  expectModesRestored(session);

  TempDir quiet;
  PtySession clean({.directory = quiet.path(), .stdoutFile = logs / "clean.log"});
  EXPECT_EQ(completeRun(clean, Answers{}), 0);
  EXPECT_EQ(readFile(logs / "clean.log"), "");
}

// What is typed at the first question, as the terminal sends it, and what
// the script then holds. Parts are sent one right after another, in writes
// of their own: a sequence split between them is whole well within the
// wait for its rest, however busy the machine.
TEST(EndToEnd, TypedBytesBecomeTheStoredAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    std::string stored;
  };
  const Case cases[] = {
      // Ctrl-S drops the x; Ctrl-Q and Ctrl-Z are ignored; Ctrl-\ does not quit.
      {"keys the terminal driver would take",
       {"abx\x13\x11\x1a\x1c"
        "c"},
       "ABC"},
      // é is 130; the euro sign has no code page 437 form; cursor keys, F1
      // and an escape sequence split over two reads leave nothing behind.
      {"UTF-8 and escape sequences",
       {"caf\xC3\xA9\xE2\x82\xAC\x1b[A\x1bOP\x1b[", "15~!"},
       "CAF\x82!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession session({.directory = dir.path()});
    ASSERT_TRUE(reachFirstQuestion(session));
    for (const std::string& part : c.parts) session.type(part);
    session.type("\r");
    EXPECT_EQ(finishRun(session, Answers{}, 2), 0);
    std::vector<std::string> lines = crlfLines(readFile(dir / "WILDCAT.SCR"));
    ASSERT_EQ(lines.size(), 129u);
    EXPECT_EQ(lines[19], "ASSIGN      NAME         \"" + c.stored + "\"");
  }
}

// A terminal's reply that reaches the program in two reads, a pause longer
// than a key's sequence takes between them (a slow link), is no key: the
// password is what was typed around it.
TEST(EndToEnd, AReplySplitInTransitIsNotTypedIntoThePassword) {
  const std::pair<std::string, std::string> replies[] = {
      {"\x1b", "[12;40R"},                     // the cursor's place
      {"\x1b[?64;1;2", ";6;9c"},               // its attributes
      {"\x1b]11;rgb:00", "00/0000/0000\x07"},  // a colour
      {"\x1bP>|xte", "rm(380)\x1b\\"},         // its version
  };
  for (const auto& [first, rest] : replies) {
    SCOPED_TRACE(first.substr(1) + " | " + rest);
    TempDir dir;
    PtySession session({.directory = dir.path()});
    ASSERT_TRUE(reachFirstQuestion(session));
    for (int question = 1; question <= 3; ++question) answerQuestion(session, question, Answers{});
    ASSERT_TRUE(reachQuestion(session, 4));
    session.type("pw");
    ASSERT_TRUE(session.waitUntilTaken());
    session.type(first);
    ASSERT_TRUE(session.waitUntilTaken());
    session.settle(std::chrono::milliseconds(200));
    session.type(rest);
    ASSERT_TRUE(session.waitUntilTaken());
    session.settle(std::chrono::milliseconds(100));
    session.type("xy\r");
    EXPECT_EQ(finishRun(session, Answers{}, 5), 0);
    const std::string script = readFile(dir / "WILDCAT.SCR");
    EXPECT_NE(script.find("*$NAME PWXY^M^M\""), std::string::npos) << script.substr(0, 2000);
  }
}

// A resize repaints the whole screen from the cells; too small a window
// shows a notice, and what was typed meanwhile is kept.
TEST(EndToEnd, ResizeRepaintsAndTooSmallShowsANotice) {
  TempDir dir;
  PtySession session({.directory = dir.path()});
  ASSERT_TRUE(reachFirstQuestion(session));
  session.type("ab");
  ASSERT_TRUE(session.waitForText(41, 10, "ab"));
  session.resize(60, 20);
  session.signal(SIGWINCH);
  // The same notice as at the start.
  ASSERT_TRUE(session.waitForText(1, 1, "80x25 needed, this window is 60x20."));
  // Keys pressed at the notice are not taken for the hidden question, not
  // even those still unread when the window is made larger (typed while
  // the program is stopped).
  session.type("cd\r");
  session.settle();
  session.stop();
  session.type("\r\r");
  ASSERT_FALSE(session.waitUntilTaken(std::chrono::milliseconds(100)));
  session.resize(100, 30);
  session.signal(SIGWINCH);
  session.signal(SIGCONT);
  ASSERT_TRUE(session.waitForText(16, 10, "What is your Logon Name?"));
  EXPECT_EQ(session.textAt(41, 10, 4), "ab  ");
  session.type("e");
  ASSERT_TRUE(session.waitForText(41, 10, "abe"));
  EXPECT_EQ(session.textAt(81, 1, 20), std::string(20, ' '));  // the notice is gone
  session.type("\r");
  ASSERT_TRUE(reachQuestion(session, 2));
}

// The run ends while the window is too small: the notice goes, the last
// screen is painted as far as the window has room, and what the ending
// writes ("^C") shows with it.
TEST(EndToEnd, EndingWhileTheWindowIsTooSmallClearsTheNotice) {
  struct Case {
    const char* name;
    bool atCompletion;
    std::string keys;
    int signalNumber;
    int exitCode;
    std::string shown;  // somewhere on the screen afterwards
  };
  const Case cases[] = {
      {"Ctrl-C", false, keys::kCtrlC, 0, 255, "^C"},
      {"SIGTERM", false, "", SIGTERM, 143, "Logon Name"},
      // Enter at the notice is dropped; the run ends by the signal.
      {"SIGTERM at the completion wait", true, keys::kEnter, SIGTERM, 143, "QMODEM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession session({.directory = dir.path()});
    if (c.atCompletion) {
      ASSERT_TRUE(reachFirstQuestion(session));
      for (int number = 1; number <= 12; ++number) {
        ASSERT_TRUE(reachQuestion(session, number));
        session.type("\r");
      }
      ASSERT_TRUE(reachInterviewEnd(session));
      session.type("\r");
      ASSERT_TRUE(reachCompletionWait(session));
    } else {
      ASSERT_TRUE(reachFirstQuestion(session));
    }
    session.resize(70, 20);
    session.signal(SIGWINCH);
    ASSERT_TRUE(session.waitForText(1, 1, "80x25 needed, this window is 70x20."));
    if (c.signalNumber != 0) session.signal(c.signalNumber);
    session.type(c.keys);
    EXPECT_EQ(session.waitForExit(), c.exitCode);
    bool shown = false;
    for (int row = 1; row <= 20; ++row) {
      EXPECT_EQ(session.rowText(row).find("needed"), std::string::npos) << "row " << row;
      shown = shown || session.rowText(row).find(c.shown) != std::string::npos;
    }
    EXPECT_TRUE(shown) << c.shown;
    expectModesRestored(session);
  }
}

// Stopped and continued, as job control does: whatever the terminal's modes
// and screen became meanwhile, the program takes the terminal over again.
TEST(EndToEnd, AfterAStopTheModesAndTheScreenComeBack) {
  TempDir dir;
  PtySession session({.directory = dir.path()});
  ASSERT_TRUE(reachFirstQuestion(session));
  session.type("ab");
  ASSERT_TRUE(session.waitForText(41, 10, "ab"));
  session.signal(SIGSTOP);
  session.setModes(session.initialModes());  // the shell puts its own modes back
  session.emulatorFeed("\x1b[2J");           // and writes over the screen
  session.signal(SIGCONT);
  ASSERT_TRUE(session.waitForText(16, 10, "What is your Logon Name? ab"));
  EXPECT_EQ(session.modes().c_lflag & (ECHO | ICANON), 0u);
  session.type("c\r");
  EXPECT_EQ(finishRun(session, Answers{}, 2), 0);
  std::vector<std::string> lines = crlfLines(readFile(dir / "WILDCAT.SCR"));
  ASSERT_EQ(lines.size(), 129u);
  EXPECT_EQ(lines[19], "ASSIGN      NAME         \"ABC\"");
  expectModesRestored(session);
}

// The PC's cursor, a blinking underline, from the first screen on, and
// again after a stop, whatever shape the shell left meanwhile; the
// terminal's own shape (DECSCUSR 0) once the run gives the terminal back.
TEST(EndToEnd, TheCursorIsThePcsWhileTheRunHasTheTerminal) {
  using Shape = VtermView::CursorShape;
  TempDir dir;
  PtySession session({.directory = dir.path()});
  ASSERT_TRUE(reachWelcomeWait(session));
  EXPECT_EQ(session.view().cursorShape(), Shape::kUnderline);
  EXPECT_TRUE(session.view().cursorBlinks());
  session.type("\r");
  ASSERT_TRUE(reachQuestion(session, 1));
  session.signal(SIGSTOP);
  session.emulatorFeed("\x1b[2 q");  // the shell's steady block meanwhile
  session.signal(SIGCONT);
  EXPECT_TRUE(session.waitUntil([&] { return session.view().cursorShape() == Shape::kUnderline; }));
  EXPECT_EQ(finishRun(session, Answers{}, 1), 0);
  EXPECT_EQ(session.view().cursorShape(), Shape::kBlock);
  EXPECT_TRUE(session.output().ends_with("\x1b[0 q"));
  // The Linux console's own cursor is the PC's already: nothing is asked.
  PtySession console({.directory = dir.path(), .environment = {"TERM=linux", "LANG=C.UTF-8"}});
  ASSERT_TRUE(reachWelcomeWait(console));
  console.type("\x03");
  EXPECT_EQ(console.waitForExit(), 255);
  EXPECT_EQ(console.output().find(" q"), std::string::npos);
}

// Started in the background from a shell with job control: the run stops
// before it changes the terminal, and once brought to the foreground it
// takes the terminal and runs as if started there.
TEST(EndToEnd, StartedInTheBackgroundItWaitsForTheForeground) {
  TempDir dir;
  PtySession session({.directory = dir.path(),
                      .wrapper = {"bash", "--norc", "--noprofile", "-c",
                                  "set -m; \"$0\" & sleep 1; jobs; fg >/dev/null"}});
  ASSERT_TRUE(session.waitUntil([&] {
    return session.output().find("Stopped") != std::string::npos;
  })) << session.output();
  EXPECT_EQ(completeRun(session, Answers{}), 0);
  EXPECT_EQ(crlfLines(readFile(dir / "WILDCAT.SCR")).size(), 129u);
  expectModesRestored(session);
}

TEST(EndToEnd, ANonUtf8LocaleGetsPlainAsciiLookAlikes) {
  TempDir dir;
  PtySession session(
      {.directory = dir.path(), .environment = {"TERM=xterm", "LANG=de_DE.ISO-8859-1"}});
  ASSERT_TRUE(session.waitForText(28, 24, "Press <ENTER> to continue"));
  EXPECT_EQ(session.textAt(1, 1, 3), "+--");
  EXPECT_EQ(session.textAt(14, 8, 2), "+=");
  EXPECT_EQ(session.textAt(1, 4, 2), "::");
  session.type(keys::kCtrlC);
  EXPECT_EQ(session.waitForExit(), 255);
  // Nothing past ASCII, whether char is signed or not.
  for (char byte : session.output()) EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
}

// An ISO-8859-1 terminal: é is typed as its one byte and kept as the PC's
// 130, and shown back as that byte; the box glyphs the set lacks are drawn
// as look-alikes. The locale is built with localedef into a folder of the
// test's own.
TEST(EndToEnd, AnIso88591TerminalTypesAndShowsItsOwnLetters) {
  TempDir locales;
  if (std::system(("localedef -i de_DE -f ISO-8859-1 '" + (locales / "de_DE.ISO-8859-1").string() +
                   "' >/dev/null 2>&1")
                      .c_str()) != 0)
    CALLWRIGHT_LACKS_CAPABILITY << "localedef could not build de_DE.ISO-8859-1 (Debian's locales)";
  TempDir dir;
  PtySession session({.directory = dir.path(),
                      .environment = {"TERM=xterm", "LANG=de_DE.ISO-8859-1",
                                      "LOCPATH=" + locales.path().string()}});
  ASSERT_TRUE(session.waitForText(28, 24, "Press <ENTER> to continue"));
  EXPECT_EQ(session.textAt(1, 1, 3), "+--");
  session.type("\r");
  ASSERT_TRUE(session.waitForText(16, 10, "What is your Logon Name?"));
  std::size_t before = session.output().size();
  session.type("Ren\xE9");
  // The echo, in the terminal's own set.
  EXPECT_TRUE(session.waitUntil(
      [&] { return session.output().find("\xE9", before) != std::string::npos; }));
  // The emulator reads UTF-8, so from here on its screen is not to be
  // trusted: the rest of the run is typed blind.
  session.type("\r");
  for (int key = 0; key < 11 + 2; ++key) {
    session.settle(std::chrono::milliseconds(30));
    session.type("\r");
  }
  EXPECT_EQ(session.waitForExit(), 0);
  std::vector<std::string> lines = crlfLines(readFile(dir / "WILDCAT.SCR"));
  ASSERT_EQ(lines.size(), 129u);
  EXPECT_EQ(lines[19], "ASSIGN      NAME         \"REN\x82\"");
}

}  // namespace
}  // namespace callwright::testing
