// The fault matrix: each row runs the real binary in a pseudo-terminal,
// breaks something at one point of the run, and checks what must hold
// whatever happens: the exit code, the terminal's modes as they were found,
// and WILDCAT.SCR either the complete new script or the old one untouched,
// with no file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "support/capability.hpp"
#include "support/kernel_setting.hpp"
#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

// The kernel's core pattern, where a crash's core goes.
constexpr const char* kCorePattern = "/proc/sys/kernel/core_pattern";

const std::string kOldContent = "OLD SCRIPT\r\n";

enum class Point { kWelcome, kMidAnswer, kInterviewEnd, kCompletion };
enum class Outcome { kOldScript, kNewScript, kDirectoryGone };

// Runs the session to the point, with empty answers on the way.
bool runTo(PtySession& session, Point point) {
  if (!reachWelcomeWait(session)) return false;
  if (point == Point::kWelcome) return true;
  session.type("\r");
  for (int number = 1; number <= 12; ++number) {
    if (!reachQuestion(session, number)) return false;
    if (point == Point::kMidAnswer && number == 3) {
      session.type("ab");
      return session.waitForText(48, 10, "ab");
    }
    session.type("\r");
  }
  if (!reachInterviewEnd(session)) return false;
  if (point == Point::kInterviewEnd) return true;
  session.type("\r");
  return reachCompletionWait(session);
}

using Drive = std::function<int(PtySession&, const TempDir&)>;

Drive interrupt(Point point, int signalNumber) {
  return [=](PtySession& session, const TempDir&) {
    if (!runTo(session, point)) return -1;
    if (signalNumber == SIGINT) {
      session.type(keys::kCtrlC);
    } else if (signalNumber == 0) {
      // The program had the terminal: the window goes while it is raw.
      if ((session.modes().c_lflag & ECHO) != 0) return -2;
      session.closeTerminal();
    } else {
      session.signal(signalNumber);
    }
    return session.waitForExit();
  };
}

// Types the parts as the answer to question 1, each in a read of its own
// (once the program has read the one before) and after a pause longer than
// a key's sequence may take, then answers the rest with Enter.
Drive typeAtQuestion1(std::vector<std::string> parts) {
  return [=](PtySession& session, const TempDir&) {
    if (!reachFirstQuestion(session)) return -1;
    for (const std::string& part : parts) {
      session.type(part);
      if (!session.waitUntilTaken()) return -1;
      session.settle(std::chrono::milliseconds(80));
    }
    session.type("\r");
    return finishRun(session, Answers{}, 2);
  };
}

int wholeRun(PtySession& session, const TempDir&) {
  return completeRun(session, Answers{});
}

int removeDirectoryDuringInterview(PtySession& session, const TempDir& dir) {
  if (!reachWelcomeWait(session)) return -1;
  session.type("\r");
  for (int number = 1; number <= 4; ++number) {
    if (!reachQuestion(session, number)) return -1;
    session.type("\r");
  }
  if (!reachQuestion(session, 5)) return -1;
  std::filesystem::remove_all(dir.path());
  session.type("\r");
  return finishRun(session, Answers{}, 6);
}

// Every third resize is below 80x25: a key typed at that notice is dropped,
// each typed once the question shows again is kept.
int resizeWhileTyping(PtySession& session, const TempDir&) {
  if (!reachFirstQuestion(session)) return -1;
  std::string typed;
  // The answer as shown: from column 41 of row 10, on into row 11.
  auto shows = [&](const std::string& answer) {
    std::size_t first = std::min<std::size_t>(answer.size(), 40);
    return session.textAt(41, 10, static_cast<int>(first)) == answer.substr(0, first) &&
           session.textAt(1, 11, static_cast<int>(answer.size() - first)) == answer.substr(first);
  };
  for (int i = 0; i < 100; ++i) {
    bool small = i % 3 == 0;
    if (small) {
      session.resize(60 + i % 20, 10 + i % 15);
    } else {
      session.resize(80 + i % 20, 25 + i % 5);
    }
    session.signal(SIGWINCH);
    bool shown = small ? session.waitForText(1, 1, "80x25 needed")
                       : session.waitForText(16, 10, "What is your Logon Name?");
    if (!shown) return -1;
    if (small) {
      // Given a moment to be read (and dropped) before the window grows.
      session.type("\r");
      session.settle(std::chrono::milliseconds(30));
      continue;
    }
    // Echoed before the next resize, so that it is known to have come
    // while the question showed.
    typed += static_cast<char>('a' + i % 26);
    session.type(typed.substr(typed.size() - 1));
    if (!session.waitUntil([&] { return shows(typed); })) return -1;
  }
  session.resize(80, 25);
  session.signal(SIGWINCH);
  if (!session.waitForText(16, 10, "What is your Logon Name?")) return -1;
  session.type("\r");
  return finishRun(session, Answers{}, 2);
}

std::string everyByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (b != 3 && b != '\r' && b != '\n') bytes += static_cast<char>(b);
  return bytes;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string printableRun(int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(c);
  return s;
}

struct Row {
  std::string name;
  Drive drive;
  int exitCode;
  Outcome outcome;
  std::string logonName = {};  // for a new script: what line 20 must hold
  bool modesReadable = true;   // not after the terminal itself went away
  void (*prepare)(const TempDir&) = nullptr;
  std::optional<rlim_t> fileSizeLimit = {};
  bool unprivileged = false;
  // How the sentence on standard error after a run-time error ends: the
  // number and its DOS name. Empty: nothing on standard error.
  std::string sentenceEnd = {};
  // The whole sentence, where the reason is the program's own, word for
  // word as every system gives it.
  std::string sentence = {};
  // The run-time error message on standard output, whole; empty: nothing.
  std::string message = {};
};

void directoryInTheWay(const TempDir& dir) {
  std::filesystem::remove(dir / "WILDCAT.SCR");
  std::filesystem::create_directory(dir / "WILDCAT.SCR");
}

// Neither the old script nor its directory may be written: the new script
// can be made neither beside it nor in its place.
void readOnlyDirectory(const TempDir& dir) {
  ::chmod((dir / "WILDCAT.SCR").c_str(), 0444);
  ::chmod(dir.path().c_str(), 0555);
}

std::vector<Row> rows() {
  std::vector<Row> table;
  const std::pair<Point, const char*> points[] = {
      {Point::kWelcome, "at the welcome wait"},
      {Point::kMidAnswer, "in the middle of an answer"},
      {Point::kInterviewEnd, "at the end of the interview"},
      {Point::kCompletion, "at the completion wait"}};
  const std::tuple<int, const char*, int> faults[] = {{SIGINT, "Ctrl-C", 255},
                                                      {SIGTERM, "SIGTERM", 128 + SIGTERM},
                                                      {SIGHUP, "SIGHUP", 128 + SIGHUP},
                                                      {SIGSEGV, "a crash (SIGSEGV)", 128 + SIGSEGV},
                                                      {SIGABRT, "abort (SIGABRT)", 128 + SIGABRT},
                                                      {0, "terminal vanishes", 129}};
  for (auto [signalNumber, faultName, code] : faults) {
    for (auto [point, pointName] : points) {
      Row row{std::string(faultName) + " " + pointName, interrupt(point, signalNumber), code,
              point == Point::kCompletion ? Outcome::kNewScript : Outcome::kOldScript};
      row.modesReadable = signalNumber != 0;
      table.push_back(row);
    }
  }
  Row limit{"write failure under a file-size limit", wholeRun, 101, Outcome::kOldScript};
  limit.fileSizeLimit = 1000;
  limit.sentenceEnd = ": file too large (DOS error 101, disk write error).\n";
  limit.message = "Runtime error 101 at 0001:0061.\r\n";
  table.push_back(limit);
  // The limit holds for the file standard error goes to, too: the message
  // on standard output is all there is.
  Row noRoomAtAll{"a file-size limit of zero", wholeRun, 101, Outcome::kOldScript};
  noRoomAtAll.fileSizeLimit = 0;
  noRoomAtAll.message = "Runtime error 101 at 0001:0061.\r\n";
  table.push_back(noRoomAtAll);
  Row directory{"WILDCAT.SCR is a directory", wholeRun, 5, Outcome::kOldScript};
  directory.prepare = directoryInTheWay;
  directory.sentence =
      "callwright: WILDCAT.SCR could not be written: a folder of that name is in the way (DOS "
      "error 5, access denied).\n";
  directory.message = "Runtime error 005 at 0001:0042.\r\n";
  table.push_back(directory);
  Row readOnly{"current directory and WILDCAT.SCR not writable", wholeRun, 5, Outcome::kOldScript};
  readOnly.prepare = readOnlyDirectory;
  readOnly.unprivileged = true;
  readOnly.sentenceEnd = " (DOS error 5, access denied).\n";
  readOnly.message = "Runtime error 005 at 0001:0042.\r\n";
  table.push_back(readOnly);
  Row removed{"current directory removed during the interview", removeDirectoryDuringInterview, 2,
              Outcome::kDirectoryGone};
  removed.sentenceEnd = ": no such file or directory (DOS error 2, file not found).\n";
  removed.message = "Runtime error 002 at 0001:0042.\r\n";
  table.push_back(removed);
  table.push_back({"10,000-byte paste into one answer", typeAtQuestion1({std::string(10000, 'p')}),
                   0, Outcome::kNewScript, std::string(126, 'P')});
  table.push_back({"every byte 0-255 but Ctrl-C, CR and LF", typeAtQuestion1({everyByte()}), 0,
                   Outcome::kNewScript, upper(printableRun(0x20, 0x7D))});
  table.push_back({"malformed UTF-8",
                   typeAtQuestion1({"\xFF\xFE\x80\xBF\xC0\xAF\xED\xA0\x80\xF5\x80"
                                    "ok"}),
                   0, Outcome::kNewScript, "OK"});
  table.push_back({"unfinished escape sequences",
                   typeAtQuestion1({"\x1b[12;", "\x1b]0;title", "\x1bO", "\x1bP1", "ok"}), 0,
                   Outcome::kNewScript, "OK"});
  std::string resized;
  for (int i = 0; i < 100; ++i)
    if (i % 3 != 0) resized += static_cast<char>('A' + i % 26);
  table.push_back(
      {"a hundred resizes while typing", resizeWhileTyping, 0, Outcome::kNewScript, resized});
  return table;
}

TEST(FaultMatrix, EveryRowHolds) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    writeFile(dir / "WILDCAT.SCR", kOldContent);
    if (row.prepare != nullptr) row.prepare(dir);
    auto before = snapshot(dir);

    TempDir logs;
    ::chmod(logs.path().c_str(), 0777);
    LaunchOptions options{.directory = dir.path(),
                          .fileSizeLimit = row.fileSizeLimit,
                          .captureStdout = true,
                          .stderrFile = logs / "stderr"};
    if (row.unprivileged && ::geteuid() == 0) options.user = 65534;
    PtySession session(options);
    EXPECT_EQ(row.drive(session, dir), row.exitCode);
    EXPECT_EQ(session.capturedStdout(), row.message);
    std::string sentence = readFile(logs / "stderr");
    if (!row.sentence.empty()) {
      EXPECT_EQ(sentence, row.sentence);
    } else if (row.sentenceEnd.empty()) {
      EXPECT_EQ(sentence, "");
    } else {
      EXPECT_TRUE(sentence.starts_with("callwright: WILDCAT.SCR could not be written: ") &&
                  sentence.ends_with(row.sentenceEnd))
          << sentence;
    }

    if (row.modesReadable) expectModesRestored(session);
    ::chmod(dir.path().c_str(), 0700);
    switch (row.outcome) {
      case Outcome::kOldScript:
        EXPECT_EQ(snapshot(dir), before);
        break;
      case Outcome::kNewScript: {
        EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
        std::vector<std::string> lines = crlfLines(readFile(dir / "WILDCAT.SCR"));
        ASSERT_EQ(lines.size(), 129u);
        EXPECT_EQ(lines[19], "ASSIGN      NAME         \"" + row.logonName + "\"");
        EXPECT_EQ(lines[128], "EXIT");
        break;
      }
      case Outcome::kDirectoryGone:
        EXPECT_FALSE(std::filesystem::exists(dir.path()));
        break;
    }
  }
}

// What surrounds the run: a terminal that stops reading, every signal that
// ends a program, the modes and the signal mask the program inherits, and a
// terminal that will not take the raw modes. Whatever it is, the run ends
// as it should and the terminal is given back as it was found.
struct Surrounding {
  std::string name;
  std::function<int(PtySession&)> drive;
  int exitCode;
  void (*adjustModes)(termios&) = nullptr;
  std::vector<int> blockedSignals = {};
  std::string preload = {};  // a library that changes what the program's system calls do
  std::string saysOnStandardError = {};
  bool terminalReads = true;  // false: what was still to be written is given up
};

// Repaints the whole screen, again and again, while nobody reads them: the
// program is soon stuck writing. Then the signal comes.
std::function<int(PtySession&)> stalledThen(int signalNumber) {
  return [=](PtySession& session) {
    if (!reachFirstQuestion(session)) return -1;
    for (int i = 0; i < 60; ++i) {
      session.resize(80 + i % 2, 25);
      session.signal(SIGWINCH);
      ::usleep(2000);
    }
    if (!session.running()) return -2;
    session.signal(signalNumber);
    return session.waitForExitUnread(std::chrono::seconds(3));
  };
}

std::function<int(PtySession&)> signalAtTheFirstQuestion(int signalNumber) {
  return [=](PtySession& session) {
    if (!reachFirstQuestion(session)) return -1;
    session.signal(signalNumber);
    return session.waitForExit();
  };
}

// Ctrl-C as typed; after whatever else `first` types.
std::function<int(PtySession&)> ctrlCAtTheWelcome(std::string first = {}) {
  return [=](PtySession& session) {
    if (!reachWelcomeWait(session)) return -1;
    if (!first.empty()) {
      session.type(first);
      session.settle();
      if (!session.running()) return -3;
    }
    session.type(keys::kCtrlC);
    return session.waitForExit();
  };
}

std::vector<Surrounding> surroundings() {
  std::vector<Surrounding> table = {
      {.name = "a terminal that stops reading, then SIGTERM",
       .drive = stalledThen(SIGTERM),
       .exitCode = 128 + SIGTERM,
       .terminalReads = false},
      {.name = "a terminal that stops reading, then SIGHUP",
       .drive = stalledThen(SIGHUP),
       .exitCode = 128 + SIGHUP,
       .terminalReads = false},
      {.name = "a terminal that stops reading, then Ctrl-C",
       .drive = stalledThen(SIGINT),
       .exitCode = 255,
       .terminalReads = false},
      {"started with stty -isig", ctrlCAtTheWelcome(), 255,
       [](termios& modes) { modes.c_lflag &= ~static_cast<tcflag_t>(ISIG); }},
      {"started with stty intr undef", ctrlCAtTheWelcome(), 255,
       [](termios& modes) { modes.c_cc[VINTR] = _POSIX_VDISABLE; }},
      {"started with stty intr ^X: ^X is no break", ctrlCAtTheWelcome("\x18"), 255,
       [](termios& modes) { modes.c_cc[VINTR] = 0x18; }},
      {"SIGINT, SIGTERM and SIGHUP blocked by the parent, then Ctrl-C",
       ctrlCAtTheWelcome(),
       255,
       nullptr,
       {SIGINT, SIGTERM, SIGHUP}},
      {"SIGINT, SIGTERM and SIGHUP blocked by the parent, then SIGTERM",
       signalAtTheFirstQuestion(SIGTERM),
       128 + SIGTERM,
       nullptr,
       {SIGINT, SIGTERM, SIGHUP}},
      {"a terminal that reports the raw modes taken but keeps its own",
       [](PtySession& session) { return session.waitForExit(); },
       1,
       nullptr,
       {},
       CALLWRIGHT_IGNORE_MODES_LIBRARY,
       "callwright cannot set up the terminal: it did not take the modes that keep typing "
       "unseen.\r\n"},
      {"a stack overflow while the terminal is raw",
       [](PtySession& session) { return session.waitForExit(); },
       128 + SIGSEGV,
       nullptr,
       {},
       CALLWRIGHT_OVERFLOW_STACK_LIBRARY},
  };
  std::vector<int> ending = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGPWR,  SIGIO,   SIGQUIT, SIGRTMIN,  SIGRTMAX};
  for (int signalNumber : ending)
    table.push_back({std::string("signal ") + ::strsignal(signalNumber),
                     signalAtTheFirstQuestion(signalNumber), 128 + signalNumber});
  return table;
}

TEST(FaultMatrix, TheTerminalHoldsWhateverSurroundsIt) {
  for (const Surrounding& row : surroundings()) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    LaunchOptions options{.directory = dir.path(),
                          .adjustModes = row.adjustModes,
                          .blockedSignals = row.blockedSignals};
    if (!row.preload.empty()) {
      options.environment.push_back("LD_PRELOAD=" + row.preload);
      // Under AddressSanitizer the library comes before its runtime.
      options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    PtySession session(options);
    EXPECT_EQ(row.drive(session), row.exitCode);
    expectModesAsFound(session);
    session.waitForExit();  // takes in what the terminal was sent
    if (row.terminalReads && row.exitCode > 128 && row.exitCode != 255) {
      // Colours and cursor (the terminal's own shape) put back last, after
      // whatever the screen had.
      std::string reset = "\x1b[0m\x1b[?25h\x1b[0 q";
      EXPECT_TRUE(session.output().ends_with(reset));
    }
    if (!row.saysOnStandardError.empty()) {
      EXPECT_NE(session.output().find(row.saysOnStandardError), std::string::npos)
          << session.output();
    }
    EXPECT_TRUE(dir.names().empty());
  }
}

// Core files are allowed, the password has been typed, and SIGQUIT comes:
// the terminal is given back, the program ends by the signal, and no core
// file keeps the password. Cores go to the working folder meanwhile (in
// the tests' own VM where the machine sends them elsewhere), and a process
// that may dump shows first that one lands there.
TEST(FaultMatrix, NoCoreFileKeepsThePassword) {
  KernelSetting pattern;
  CALLWRIGHT_NEEDS_KERNEL_SETTING(pattern.set(kCorePattern, "core"));
  TempDir probe;
  std::string dump =
      "cd '" + probe.path().string() +
      "' && sh -c 'ulimit -c unlimited; sh -c \"kill -SEGV \\$\\$\"' >/dev/null 2>&1";
  [[maybe_unused]] int dumped = std::system(dump.c_str());
  for (int tries = 0; tries < 100 && probe.names().empty(); ++tries) ::usleep(20000);
  if (probe.names().empty()) CALLWRIGHT_LACKS_CAPABILITY << "the kernel wrote no core file here";
  TempDir dir;
  PtySession session({.directory = dir.path(), .coreLimit = RLIM_INFINITY});
  ASSERT_TRUE(reachFirstQuestion(session));
  for (int number = 1; number <= 4; ++number) {
    session.type(number == 4 ? "swordfish\r" : "\r");
    ASSERT_TRUE(reachQuestion(session, number + 1));
  }
  session.signal(SIGQUIT);
  EXPECT_EQ(session.waitForExit(), 128 + SIGQUIT);
  EXPECT_EQ(session.modes().c_lflag, session.initialModes().c_lflag);
  ::usleep(300000);                  // time for a core the kernel would have written
  EXPECT_TRUE(dir.names().empty());  // no core, no core.<pid>
}

// The first child of a process, 0 if it has none.
pid_t childOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// Keys typed ahead while the program was held up, then a signal ends it:
// nothing of them is left on the terminal for the shell that reads it next.
TEST(FaultMatrix, NothingTypedAheadIsLeftForTheShell) {
  for (int ending : {SIGTERM, SIGHUP, SIGUSR1}) {
    SCOPED_TRACE(::strsignal(ending));
    TempDir dir;
    // A shell after the program, as in a terminal window: what it finds
    // waiting on the terminal goes into a file.
    std::string left = (dir / "left").string();
    LaunchOptions options{
        .directory = dir.path(),
        .wrapper = {"sh", "-c",
                    "\"$0\"; s=$?; stty raw -echo; dd iflag=nonblock bs=256 count=1 of='" + left +
                        "' 2>/dev/null; exit $s"}};
    PtySession session(options);
    ASSERT_TRUE(reachFirstQuestion(session));
    for (int number = 1; number <= 3; ++number) {
      session.type("\r");
      ASSERT_TRUE(reachQuestion(session, number + 1));
    }
    pid_t program = 0;
    ASSERT_TRUE(session.waitUntil([&] { return (program = childOf(session.pid())) > 0; }));
    ::kill(program, SIGSTOP);
    session.type("Secr3tPw\r");
    ::kill(program, ending);
    ::kill(program, SIGCONT);
    EXPECT_EQ(session.waitForExit(), 128 + ending);
    EXPECT_EQ(readFile(left), "");
  }
}

// With core files piped to a handler (which RLIMIT_CORE does not stop),
// a crash or SIGQUIT with the password typed gives the handler nothing. A
// process that may dump shows first that the handler is called.
TEST(FaultMatrix, NoCoreReachesAPipedCoreHandler) {
  CALLWRIGHT_NEEDS_LINUX_EXTRAS << "a piped core handler is kept away by Linux's prctl";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  std::string handler = (dir / "handler").string();
  std::string cores = (dir / "cores").string();
  writeFile(handler, "#!/bin/sh\ncat > '" + cores + "-'\"$1\"\n");
  ::chmod(handler.c_str(), 0755);
  KernelSetting pattern;
  CALLWRIGHT_NEEDS_KERNEL_SETTING(pattern.set(kCorePattern, "|" + handler + " %p"));
  auto coresWritten = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("cores-")) ++count;
    return count;
  };
  [[maybe_unused]] int dumped =
      std::system("sh -c 'ulimit -c unlimited; sh -c \"kill -SEGV \\$\\$\"' >/dev/null 2>&1");
  for (int tries = 0; tries < 100 && coresWritten() == 0; ++tries) ::usleep(20000);
  if (coresWritten() == 0)
    CALLWRIGHT_LACKS_CAPABILITY << "the kernel did not call the core handler here";
  int before = coresWritten();
  for (int crash : {SIGQUIT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(::strsignal(crash));
    TempDir work;
    PtySession session({.directory = work.path(), .coreLimit = RLIM_INFINITY});
    ASSERT_TRUE(reachFirstQuestion(session));
    for (int number = 1; number <= 4; ++number) {
      session.type(number == 4 ? "swordfish\r" : "\r");
      ASSERT_TRUE(reachQuestion(session, number + 1));
    }
    session.signal(crash);
    EXPECT_EQ(session.waitForExit(), 128 + crash);
    EXPECT_TRUE(work.names().empty());
  }
  ::usleep(300000);  // time for a handler the kernel would have started
  EXPECT_EQ(coresWritten(), before);
}

}  // namespace
}  // namespace callwright::testing
