// callwright.exe under Wine, in a tmux window of 80x25, typing the Maple
// Hill account: at every screen the console must hold what the core draws,
// glyph for glyph and colour for colour, the window must show those glyphs,
// and the script must be the same bytes as the Linux build writes. Wine's
// console takes no VT output, so this is the cell path.
//
// The colours are read from the console itself (by console_watch.exe,
// which runs the program), because Wine's rendering of a console onto a
// terminal loses a background now and then: for a cell whose foreground
// becomes LightGray it sends SGR 0 and not the background again. A Windows
// console shows its cells as they are.
//
// CALLWRIGHT_WINDOWS_BUILD names the Windows build folder; without it the
// test is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/capability.hpp"
#include "support/core_run.hpp"
#include "support/run_helpers.hpp"
#include "support/screen_difference.hpp"
#include "support/temp_dir.hpp"
#include "vt/renderer.hpp"

namespace callwright::testing {
namespace {

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One UTF-8 character from `text` at `i`, as a code point.
char32_t nextCharacter(const std::string& text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int length = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t code = lead & (0x3F >> length);
  for (int k = 0; k < length && i < text.size(); ++k) code = (code << 6) | (byte(i++) & 0x3F);
  return code;
}

// tmux on a server of this run's own, in UTF-8 whatever the locale (so it
// draws the box lines as they are): a session of the same name in a
// developer's own tmux, or another run's, is never touched. Wine in it is
// given a UTF-8 locale too (WineSession): in the POSIX locale it shows
// every glyph beyond ASCII as "?".
std::string tmuxServer() {
  return "callwright-wine-" + std::to_string(::getpid());
}
std::string tmux() {
  static const std::string command = "tmux -u -L " + tmuxServer() + " ";
  return command;
}

// Ctrl-C, a hang-up or SIGTERM ends the run without its destructors: the
// run's own tmux server, the programs Wine runs there and a FUSE disk
// mounted meanwhile would stay. The handler ends them (fork and exec are
// safe in a handler), then ends the run by the same signal.
std::array<char, 4096> gLeftOver{};
std::array<char, 4096> gMounted{};
extern "C" void endWhatTheRunStarted(int signal) {
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", gLeftOver.data(), "sh", gMounted.data(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  while (child > 0 && ::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}
const bool gEndsWhatItStarts = [] {
  const char* build = std::getenv("CALLWRIGHT_WINDOWS_BUILD");
  if (build == nullptr) return false;
  std::string prefix = (std::filesystem::path(build) / "wine").string();
  // The programs first, and waited for: a disk they stand in is busy.
  std::string command = "tmux -L " + tmuxServer() +
                        " kill-server 2>/dev/null; export WINEPREFIX='" + prefix +
                        "'; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; " +
                        "[ -z \"$1\" ] || fusermount -u \"$1\" 2>/dev/null";
  if (command.size() >= gLeftOver.size() || prefix.find('\'') != std::string::npos) return false;
  std::copy(command.begin(), command.end(), gLeftOver.begin());
  struct sigaction action {};
  action.sa_handler = endWhatTheRunStarted;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  return true;
}();

// tmux's screen with its colours (capture-pane -e), read back as cells with
// the DOS colour numbers: SGR 39 and 49, the defaults, are LightGray on
// Black, as on the console.
class TmuxScreen {
 public:
  explicit TmuxScreen(const std::string& session) {
    std::istringstream lines(commandOutput(tmux() + "capture-pane -p -e -t " + session));
    std::string line;
    int fg = 7;
    int bg = 0;
    for (int row = 1; row <= console::kRows && std::getline(lines, line); ++row) {
      int column = 1;
      for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
          std::size_t end = line.find('m', i);
          std::istringstream codes(line.substr(i + 2, end - i - 2));
          for (std::string code; std::getline(codes, code, ';');)
            apply(code.empty() ? 0 : std::stoi(code), fg, bg);
          i = end + 1;
          continue;
        }
        char32_t glyph = nextCharacter(line, i);
        if (column <= console::kColumns) cells_[index(column, row)] = {glyph, fg, bg, false};
        ++column;
      }
    }
    std::string cursor =
        commandOutput(tmux() + "display -p -t " + session + " '#{cursor_x} #{cursor_y}'");
    std::istringstream(cursor) >> cursor_.first >> cursor_.second;
    ++cursor_.first;
    ++cursor_.second;
  }

  ShownScreen shown() const {
    return {[this](int column, int row) { return cells_[index(column, row)]; }, cursor_};
  }

 private:
  static std::size_t index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * console::kColumns + column - 1);
  }
  static int dosColour(int ansi) {
    static constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsiToDos[ansi & 7];
  }
  static void apply(int code, int& fg, int& bg) {
    if (code == 0) fg = 7, bg = 0;
    if (code == 39) fg = 7;
    if (code == 49) bg = 0;
    if (code >= 30 && code <= 37) fg = dosColour(code - 30);
    if (code >= 90 && code <= 97) fg = dosColour(code - 90) + 8;
    if (code >= 40 && code <= 47) bg = dosColour(code - 40);
  }

  std::array<ShownCell, console::kColumns * console::kRows> cells_{};
  std::pair<int, int> cursor_{0, 0};
};

// The console's own cells and cursor, as console_watch.exe wrote them.
class ConsoleCells {
 public:
  explicit ConsoleCells(const std::filesystem::path& file) {
    std::ifstream in(file);
    in >> cursor_.first >> cursor_.second;
    for (ShownCell& cell : cells_) {
      unsigned glyph = 0;
      unsigned attribute = 0;
      in >> std::hex >> glyph >> attribute;
      cell = {static_cast<char32_t>(glyph), static_cast<int>(attribute & 0x0F),
              static_cast<int>((attribute >> 4) & 0x07), false};
    }
    complete_ = static_cast<bool>(in);
  }
  bool complete() const { return complete_; }
  ShownScreen shown() const {
    return {[this](int column, int row) {
              return cells_[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)];
            },
            cursor_};
  }

 private:
  std::array<ShownCell, console::kColumns * console::kRows> cells_{};
  std::pair<int, int> cursor_{0, 0};
  bool complete_ = false;
};

// A Unix path as Wine names it: its drive Z: is the root.
std::string onDriveZ(const std::filesystem::path& path) {
  std::string name = "Z:" + std::filesystem::absolute(path).string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

class WineSession {
 public:
  // The program runs in `workIn` where it is given, else in `directory`,
  // which holds the console's dumps and the exit code.
  WineSession(const std::filesystem::path& build, const std::filesystem::path& directory,
              int rows = 25, const std::filesystem::path& workIn = {})
      : directory_(directory) {
    std::string command =
        "cd " + shellQuoted(directory.string()) +
        " && LC_ALL=C.UTF-8 WINEPREFIX=" + shellQuoted((build / "wine").string()) +
        " WINEDEBUG=-all wine " + shellQuoted((build / "tests/console_watch.exe").string()) + " " +
        shellQuoted((build / "app/callwright.exe").string()) +
        (workIn.empty() ? "" : " " + shellQuoted(onDriveZ(workIn))) +
        "; echo $? > exit-code; sleep 60";
    std::system((tmux() + "kill-session -t " + name_ + " 2>/dev/null").c_str());
    std::system((tmux() + "new-session -d -s " + name_ + " -x 80 -y " + std::to_string(rows) + " " +
                 shellQuoted(command))
                    .c_str());
  }
  ~WineSession() { std::system((tmux() + "kill-session -t " + name_ + " 2>/dev/null").c_str()); }
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  void type(const std::string& text) {
    if (!text.empty())
      std::system((tmux() + "send-keys -t " + name_ + " -l " + shellQuoted(text)).c_str());
    std::system((tmux() + "send-keys -t " + name_ + " Enter").c_str());
  }

  // Waits until the window shows the text somewhere.
  bool waitForText(const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      if (commandOutput(tmux() + "capture-pane -p -t " + name_).find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The window's text, each line that the console wrapped at its edge (one
  // that fills all 80 columns) joined to the next again.
  std::string windowText() {
    std::istringstream lines(commandOutput(tmux() + "capture-pane -p -t " + name_));
    std::string text;
    for (std::string line; std::getline(lines, line);) {
      std::size_t columns = 0;
      for (std::size_t i = 0; i < line.size(); ++columns) nextCharacter(line, i);
      text += line;
      if (columns != console::kColumns) text += '\n';
    }
    return text;
  }

  // Waits until the console holds the screen and the window shows its
  // glyphs; the last difference otherwise.
  std::string waitFor(const console::Screen& screen) {
    std::string last;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      last = consoleDifference(screen);
      if (last.empty()) last = windowDifference(screen);
      if (last.empty()) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
  }

 private:
  // The console's cells: every glyph and colour (no blink: the console's
  // cells have none), and the cursor.
  std::string consoleDifference(const console::Screen& screen) {
    std::filesystem::remove(directory_ / "cells.txt");
    writeFile(directory_ / "dump-request", "");
    for (int i = 0; i < 100 && !std::filesystem::exists(directory_ / "cells.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ConsoleCells cells(directory_ / "cells.txt");
    if (!cells.complete()) return "the console was not read";
    std::string found = difference(screen, cells.shown(), GlyphSet::kUtf8, false);
    return found.empty() ? found : "console: " + found;
  }

  // The window in tmux: the glyphs Wine shows, and the cursor.
  std::string windowDifference(const console::Screen& screen) {
    TmuxScreen tmux(name_);
    ShownScreen shown = tmux.shown();
    ShownScreen glyphs{[&](int column, int row) {
                         ShownCell cell = shown.cell(column, row);
                         std::uint8_t attribute = screen.at(column, row).attribute;
                         cell.foreground = console::foregroundOf(attribute);
                         cell.background = console::backgroundOf(attribute);
                         return cell;
                       },
                       shown.cursor};
    std::string found = difference(screen, glyphs, GlyphSet::kUtf8, false);
    return found.empty() ? found : "window: " + found;
  }

  std::filesystem::path directory_;
  std::string name_ = "callwright-wine";
};

console::Date today() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

// Types the Maple Hill account through to its end, every screen held
// against the core's, and returns the exit code: a run that writes its
// script ends at the completion screen (which must be the core's), one
// that cannot ends with its error after the interview.
// With `shown`, the window's text once the run has ended; with `workIn`,
// the program runs there.
enum class Ends { kCompleted, kWithAnError };
std::string runMapleHill(const std::filesystem::path& build, const std::filesystem::path& dir,
                         Ends ends, std::string* shown = nullptr,
                         const std::filesystem::path& workIn = {}) {
  const CoreRun expected = runCore(mapleHillTyped(), {6, 1}, today());
  WineSession session(build, dir, 25, workIn);
  EXPECT_EQ(session.waitFor(expected.waits[0]), "") << "welcome";
  session.type("");
  const Typed typed = mapleHillTyped();
  for (std::size_t number = 1; number <= 12; ++number) {
    EXPECT_EQ(session.waitFor(expected.waits[number]), "") << "question " << number;
    session.type(typed[number - 1]);
  }
  EXPECT_EQ(session.waitFor(expected.waits[13]), "") << "end of interview";
  session.type("");
  if (ends == Ends::kCompleted) {
    EXPECT_EQ(session.waitFor(expected.waits[14]), "") << "completion";
    session.type("");
  }
  for (int i = 0; i < 300 && !std::filesystem::exists(dir / "exit-code"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (shown != nullptr) *shown = session.windowText();
  return readFile(dir / "exit-code");
}

TEST(WineEndToEnd, TheMapleHillAccountShowsEveryScreenAndWritesTheSameScript) {
  const char* build = std::getenv("CALLWRIGHT_WINDOWS_BUILD");
  if (build == nullptr) GTEST_SKIP() << "CALLWRIGHT_WINDOWS_BUILD names no Windows build";
  TempDir dir;
  EXPECT_EQ(runMapleHill(build, dir.path(), Ends::kCompleted), "0\n");
  // Wine reports Windows 6.1.
  EXPECT_TRUE(readFile(dir / "WILDCAT.SCR") == runCore(mapleHillTyped(), {6, 1}, today()).script);
}

// A folder in the script's way ends the run as on every system: the
// run-time error message (standard output) and the sentence (standard
// error), which go to the console, word for word as DOS and Linux give them.
TEST(WineEndToEnd, AFolderInTheWayEndsWithTheMessageAndSentenceOfEverySystem) {
  const char* build = std::getenv("CALLWRIGHT_WINDOWS_BUILD");
  if (build == nullptr) GTEST_SKIP() << "CALLWRIGHT_WINDOWS_BUILD names no Windows build";
  TempDir dir;
  std::filesystem::create_directory(dir / "WILDCAT.SCR");
  std::string shown;
  EXPECT_EQ(runMapleHill(build, dir.path(), Ends::kWithAnError, &shown), "5\n");
  EXPECT_NE(shown.find("Runtime error 005 at 0001:0042.\n"
                       "callwright: WILDCAT.SCR could not be written: a folder of that name is in "
                       "the way (DOS error 5, access denied).\n"),
            std::string::npos)
      << shown;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "WILDCAT.SCR"));
}

// The names in a folder, less the ones the session itself makes there.
std::vector<std::string> scriptNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name != "exit-code" && name != "cells.txt" && name != "dump-request") names.push_back(name);
  }
  return names;
}

// The tests' FUSE disk in a folder of the test's: mounted at `share`, over
// `backing`, doing what `marker` asks once it exists; unmounted when
// dropped. Empty `why` when mounted.
struct FuseDisk {
  std::filesystem::path backing;
  std::filesystem::path share;
  std::filesystem::path marker;
  std::string why;
  explicit FuseDisk(const std::filesystem::path& dir)
      : backing(dir / "backing"), share(dir / "share"), marker(dir / "marker") {
    if (::geteuid() != 0 || !std::filesystem::exists("/dev/fuse")) {
      why = "mounting the tests' FUSE disk needs root and /dev/fuse";
      return;
    }
    std::filesystem::create_directory(backing);
    std::filesystem::create_directory(share);
    std::string mount = std::string(CALLWRIGHT_FAILING_DISK) + " " + shellQuoted(backing) + " " +
                        shellQuoted(marker) + " " + shellQuoted(share) +
                        " -o default_permissions 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
      why = "the tests' FUSE disk could not be mounted";
      return;
    }
    // Named for the signal handler, which unmounts it too.
    std::string mounted = share.string();
    if (mounted.size() < gMounted.size())
      std::copy(mounted.c_str(), mounted.c_str() + mounted.size() + 1, gMounted.begin());
  }
  ~FuseDisk() {
    if (!why.empty()) return;
    gMounted[0] = '\0';
    std::system(("fusermount -u " + shellQuoted(share) + " 2>/dev/null").c_str());
  }
  FuseDisk(const FuseDisk&) = delete;
  FuseDisk& operator=(const FuseDisk&) = delete;
};

// A share as some network and FAT mounts are (the tests' FUSE disk): it
// gives every file 0644 whatever is asked, and Wine reads a file's access
// list from its mode, so the list a new file is given never reads back. A
// first script is refused with error 5 and nothing left; an old one that
// others cannot read is written in place, its mode kept.
TEST(WineEndToEnd, AShareThatKeepsNoAccessListGetsNoCopyOfThePassword) {
  const char* build = std::getenv("CALLWRIGHT_WINDOWS_BUILD");
  if (build == nullptr) GTEST_SKIP() << "CALLWRIGHT_WINDOWS_BUILD names no Windows build";
  for (bool oldScript : {false, true}) {
    SCOPED_TRACE(oldScript ? "over a private script" : "a first script");
    TempDir dir;
    FuseDisk disk(dir.path());
    if (!disk.why.empty()) CALLWRIGHT_LACKS_CAPABILITY << disk.why;
    const std::filesystem::path& backing = disk.backing;
    const std::filesystem::path& share = disk.share;
    struct stat before {};
    if (oldScript) {
      // Made by the program itself while the disk still keeps everything,
      // then given other bytes in place.
      ASSERT_EQ(runMapleHill(build, share, Ends::kCompleted), "0\n");
      std::ofstream(backing / "WILDCAT.SCR", std::ios::in | std::ios::out | std::ios::trunc)
          << "old\r\n";
      std::filesystem::remove(share / "exit-code");
      ASSERT_EQ(::stat((backing / "WILDCAT.SCR").c_str(), &before), 0);
      // Wine gives a file the mode its access list maps to: others nothing.
      ASSERT_EQ(before.st_mode & 07, 0u);
    }
    writeFile(disk.marker, "one mode");
    const std::string exitCode =
        runMapleHill(build, share, oldScript ? Ends::kCompleted : Ends::kWithAnError);
    if (!oldScript) {
      EXPECT_EQ(exitCode, "5\n");
      EXPECT_EQ(scriptNames(share), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(exitCode, "0\n");
    EXPECT_EQ(scriptNames(share), std::vector<std::string>{"WILDCAT.SCR"});
    EXPECT_TRUE(readFile(share / "WILDCAT.SCR") ==
                runCore(mapleHillTyped(), {6, 1}, today()).script);
    struct stat after {};
    ASSERT_EQ(::stat((backing / "WILDCAT.SCR").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  }
}

// A failing disk (the tests' FUSE disk, told to fail): a write that reaches
// past byte 1000 stores what comes before and fails with an I/O error. An
// old script with a second name is written in place; the new one's first
// 1000 bytes, password and all, reach the disk over it, and the run puts
// the old bytes, length and modification time back before it ends.
TEST(WineEndToEnd, AFailingDiskGetsTheOldScriptBackWhenWrittenInPlace) {
  const char* build = std::getenv("CALLWRIGHT_WINDOWS_BUILD");
  if (build == nullptr) GTEST_SKIP() << "CALLWRIGHT_WINDOWS_BUILD names no Windows build";
  TempDir dir;
  FuseDisk disk(dir.path());
  if (!disk.why.empty()) CALLWRIGHT_LACKS_CAPABILITY << disk.why;
  const std::filesystem::path& backing = disk.backing;
  // Longer than the new script, so that no room is made first: Wine makes
  // a file longer by writing its last byte, which this disk refuses.
  std::string old;
  for (int line = 0; line < 250; ++line) old += "OLD SCRIPT LINE " + std::to_string(line) + "\r\n";
  ASSERT_GT(old.size(), runCore(mapleHillTyped(), {6, 1}, today()).script.size());
  writeFile(backing / "WILDCAT.SCR", old);
  ASSERT_EQ(::link((backing / "WILDCAT.SCR").c_str(), (backing / "OTHER.SCR").c_str()), 0);
  // An hour ago, so that a time put back is told from one left alone.
  const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (backing / "WILDCAT.SCR").c_str(), hourAgo, 0), 0);
  struct stat before {};
  ASSERT_EQ(::stat((backing / "WILDCAT.SCR").c_str(), &before), 0);
  writeFile(disk.marker, "");
  // The console's dumps are kept off the failing disk.
  const std::string exitCode =
      runMapleHill(build, dir.path(), Ends::kWithAnError, nullptr, disk.share);
  // Wine gives the I/O error as a device that failed, which Windows has
  // no want of room for: a hardware failure.
  EXPECT_EQ(exitCode, "162\n");
  EXPECT_TRUE(readFile(backing / "WILDCAT.SCR") == old) << "the old script is not as it was";
  struct stat after {};
  ASSERT_EQ(::stat((backing / "WILDCAT.SCR").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec)
      << "the modification time is not as it was";
  std::vector<std::string> names = scriptNames(disk.share);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"OTHER.SCR", "WILDCAT.SCR"}));
}

// In a folder anyone may add files to and remove them from (Wine reads a
// folder's access list from its mode too: 0777 lets Everyone write), what
// stands at the name may be another user's doing: an old script that
// everyone may read is not copied, the new one is the user's alone.
TEST(WineEndToEnd, InAFolderOthersMayChangeTheScriptIsTheUsersAlone) {
  const char* build = std::getenv("CALLWRIGHT_WINDOWS_BUILD");
  if (build == nullptr) GTEST_SKIP() << "CALLWRIGHT_WINDOWS_BUILD names no Windows build";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  writeFile(dir / "WILDCAT.SCR", "old\r\n");
  ASSERT_EQ(::chmod((dir / "WILDCAT.SCR").c_str(), 0644), 0);
  EXPECT_EQ(runMapleHill(build, dir.path(), Ends::kCompleted), "0\n");
  EXPECT_TRUE(readFile(dir / "WILDCAT.SCR") == runCore(mapleHillTyped(), {6, 1}, today()).script);
  struct stat after {};
  ASSERT_EQ(::stat((dir / "WILDCAT.SCR").c_str(), &after), 0);
  // Others nothing (Wine gives the owner's group what the list gives the
  // owner, so the group's bits do not tell).
  EXPECT_EQ(after.st_mode & 07, 0u) << std::oct << (after.st_mode & 07777);
}

// Started in a console of 80x24, the notice waits, and Enter there is
// dropped: the program goes on waiting. (Wine's console keeps the size it
// started with when tmux grows the window, so the growing itself can be
// seen only on Windows.)
TEST(WineEndToEnd, TheNoticeWaitsAndDropsKeys) {
  const char* build = std::getenv("CALLWRIGHT_WINDOWS_BUILD");
  if (build == nullptr) GTEST_SKIP() << "CALLWRIGHT_WINDOWS_BUILD names no Windows build";
  TempDir dir;
  WineSession session(build, dir.path(), 24);
  ASSERT_TRUE(session.waitForText("80x25 needed, this window is 80x24."));
  session.type("");
  session.type("");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(session.waitForText("80x25 needed, this window is 80x24."));
  EXPECT_FALSE(std::filesystem::exists(dir / "exit-code"));
  EXPECT_FALSE(std::filesystem::exists(dir / "WILDCAT.SCR"));
}

}  // namespace
}  // namespace callwright::testing
