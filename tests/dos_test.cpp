// CALLWRIT.EXE in DOSBox, headless, each case in a folder of its own that
// is the C: drive. RUNKEYS.COM (support/runkeys.asm) plays the keyboard BIOS
// from a file, dumps the screen (video memory and the cursor) at each wait
// and once the program has ended, and records the exit code and whether
// the vectors the program hooks are back. The screens are held against the
// core's own on the scripted machine, and the script byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/console.hpp"
#include "errors/run_error.hpp"
#include "scripted/scripted_machine.hpp"
#include "support/capability.hpp"
#include "support/core_run.hpp"
#include "support/dosbox_run.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kCtrlCKey = 0x2E03;
constexpr int kWaits = 15;  // welcome, twelve questions, end of interview, completion

// A key as the BIOS gives it: the PC's scan code for Enter, Backspace and
// Esc, none for the rest (as Alt and the keypad type them).
std::uint16_t keyWord(unsigned char byte) {
  switch (byte) {
    case '\r':
      return 0x1C0D;
    case '\b':
      return 0x0E08;
    case 27:
      return 0x011B;
    default:
      return byte;
  }
}

// The words for one line read each: the screen dumped as it begins, then
// its keys and Enter. Extra words (function keys, markers) go in before
// the Enter of the line they are listed for.
struct Line {
  std::string typed;
  std::vector<std::uint16_t> extra = {};
};

std::vector<Line> linesAnswering(const Typed& typed) {
  std::vector<Line> lines{{""}};
  for (const std::string& line : typed) lines.push_back({line});
  lines.push_back({""});
  lines.push_back({""});
  return lines;
}

std::vector<std::uint16_t> wordsFor(const std::vector<Line>& lines) {
  std::vector<std::uint16_t> words;
  for (const Line& line : lines) {
    words.push_back(kDump);
    for (char c : line.typed) words.push_back(keyWord(static_cast<unsigned char>(c)));
    words.insert(words.end(), line.extra.begin(), line.extra.end());
    words.push_back(keyWord('\r'));
  }
  return words;
}

// The DOS program as scripts/test.sh has just built it. Only that one: a
// CALLWRIT.EXE left in build-dos may be older than the code under test.
fs::path dosProgram() {
  const char* given = std::getenv("CALLWRIGHT_DOS_PROGRAM");
  return given == nullptr ? fs::path() : fs::path(given);
}

DosRun runInDosBox(const std::vector<std::uint16_t>& words, const Drive& drive = {}) {
  return runInDosBox(dosProgram(), CALLWRIGHT_RUNKEYS, words, drive);
}

// The first cell where the two differ, with both rows, or "" when the
// screens are the same (cursor included).
std::string difference(const DosScreen& dos, const console::Screen& core) {
  auto row = [&](int r, bool fromDos) {
    std::string text;
    for (int col = 1; col <= console::kColumns; ++col)
      text += fromDos ? dos.cells[static_cast<std::size_t>(((r - 1) * 80 + col - 1) * 2)]
                      : static_cast<char>(core.at(col, r).glyph);
    return text;
  };
  for (int r = 1; r <= console::kRows; ++r)
    for (int col = 1; col <= console::kColumns; ++col) {
      const auto at = static_cast<std::size_t>(((r - 1) * 80 + col - 1) * 2);
      const auto glyph = static_cast<unsigned char>(dos.cells[at]);
      const auto attribute = static_cast<unsigned char>(dos.cells[at + 1]);
      if (glyph != core.at(col, r).glyph || attribute != core.at(col, r).attribute) {
        char where[96];
        std::snprintf(where, sizeof where, "(%d,%d): DOS %02X/%02X, core %02X/%02X", col, r, glyph,
                      attribute, core.at(col, r).glyph, core.at(col, r).attribute);
        return std::string(where) + "\n DOS: " + row(r, true) + "\ncore: " + row(r, false);
      }
    }
  if (dos.column != core.column() || dos.row != core.row())
    return "cursor: DOS (" + std::to_string(dos.column) + "," + std::to_string(dos.row) +
           "), core (" + std::to_string(core.column()) + "," + std::to_string(core.row()) + ")";
  return "";
}

// DOSBox's clock is the host's: today's date, as the core is to show it.
console::Date today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

// CI runs the DOS tests once, in the test command's own run: its other runs
// of the tests (under the sanitizers, against POSIX alone) would test the
// same CALLWRIT.EXE in the same DOSBox again, and set CALLWRIGHT_DOS_TESTS=0.
bool dosTestsOff() {
  const char* tests = std::getenv("CALLWRIGHT_DOS_TESTS");
  return tests != nullptr && std::strcmp(tests, "0") == 0;
}
constexpr const char* kDosTestsOff =
    "the DOS tests are off in this run (CALLWRIGHT_DOS_TESTS=0): CI runs them once, in its run of "
    "the test command";

#define CALLWRIGHT_NEEDS_DOSBOX                                                  \
  if (dosTestsOff())                                                             \
    GTEST_SKIP() << kDosTestsOff;                                                \
  else if (dosProgram().empty() || !fs::exists(dosProgram()) ||                  \
           std::system("command -v dosbox >/dev/null") != 0)                     \
  CALLWRIGHT_LACKS_CAPABILITY << "needs dosbox and the DOS program just built, " \
                              << "as bash scripts/test.sh builds and names it"

// The whole run against the core's: every wait, the screen it leaves, the
// script byte for byte, the exit code and the vectors.
void expectTheCoresRun(const DosRun& run, const CoreRun& core, const std::string& oldScript = {}) {
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  // Waiting for keys never reads the clock through int 1Ah 00h, which
  // would clear the flag that moves DOS's date on at midnight.
  EXPECT_EQ(run.clockReads, 0);
  ASSERT_EQ(run.screens.size(), core.waits.size() + 1) << run.log;
  for (std::size_t i = 0; i < core.waits.size(); ++i)
    EXPECT_EQ(difference(run.screens[i], core.waits[i]), "") << "at wait " << i;
  EXPECT_EQ(difference(run.screens.back(), core.last), "") << "as the run left it";
  ASSERT_TRUE(run.script.has_value());
  EXPECT_EQ(*run.script, core.script) << "over an old script of " << oldScript.size() << " bytes";
  EXPECT_EQ(run.output, "");
}

TEST(Dos, TheMapleHillRunIsTheCoresToTheLastByte) {
  CALLWRIGHT_NEEDS_DOSBOX;
  const Typed typed = mapleHillTyped();
  // Over an old script longer than the new one: written in place, it is cut
  // where the new one ends.
  const std::string old(6000, 'x');
  DosRun run = runInDosBox(wordsFor(linesAnswering(typed)), {.oldScript = old});
  expectTheCoresRun(run, runCore(typed, {5, 0}, today()), old);
}

// Once through DOSBox's own keyboard, typed by xdotool into its window
// under Xvfb: the BIOS's keys as a user's keyboard gives them.
TEST(Dos, DosBoxsOwnKeyboardTypesTheMapleHillRun) {
  CALLWRIGHT_NEEDS_DOSBOX;
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    CALLWRIGHT_LACKS_CAPABILITY << "needs Xvfb and xdotool";
  DosRun run = runInDosBox({});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  const CoreRun core = runCore(mapleHillTyped(), {5, 0}, today());
  ASSERT_EQ(run.screens.size(), 1u) << run.log;
  EXPECT_EQ(difference(run.screens.back(), core.last), "");
  ASSERT_TRUE(run.script.has_value());
  EXPECT_EQ(*run.script, core.script);
}

// On a floppy in DOSBox's own FAT, over an old script longer than the new
// one: DOS's own clusters, cut where the new script ends.
TEST(Dos, OnAFloppyOfDosBoxsOwnFatTheScriptIsTheCores) {
  CALLWRIGHT_NEEDS_DOSBOX;
  const Typed typed = mapleHillTyped();
  const std::string old(6000, 'x');
  DosRun run = runInDosBox(wordsFor(linesAnswering(typed)), {.oldScript = old, .floppyKb = 1440});
  expectTheCoresRun(run, runCore(typed, {5, 0}, today()), old);
}

// Every answer as long as a line may be: the longest script, in the
// segment's heap, and answers that wrap over the box.
TEST(Dos, AnswersOfTheLongestLineFitInTheSegment) {
  CALLWRIGHT_NEEDS_DOSBOX;
  Typed typed;
  for (std::size_t i = 0; i < typed.size(); ++i)
    typed[i] = std::string(126, static_cast<char>('a' + i));
  DosRun run = runInDosBox(wordsFor(linesAnswering(typed)));
  expectTheCoresRun(run, runCore(typed, {5, 0}, today()));
}

TEST(Dos, UnderVersion622TheStatusBarSaysSo) {
  CALLWRIGHT_NEEDS_DOSBOX;
  const Typed typed = mapleHillTyped();
  DosRun run = runInDosBox(wordsFor(linesAnswering(typed)), {.version = "6 22"});
  expectTheCoresRun(run, runCore(typed, {6, 22}, today()));
}

// A critical error where DOS allows no Fail: DOS takes the handler's Fail
// for Abort and ends the program itself, putting back int 23h and 24h from
// its PSP but not int 1Bh, which the handler must have put back first, or
// Ctrl-Break would call into memory the program no longer has.
TEST(Dos, ACriticalErrorWithoutFailLeavesEveryVectorAsItWas) {
  CALLWRIGHT_NEEDS_DOSBOX;
  std::vector<Line> lines = linesAnswering(mapleHillTyped());
  lines[kWaits - 2].extra = {kCriticalNoFail, 0};
  DosRun run = runInDosBox(wordsFor(lines), {.oldScript = "the old script\r\n"});
  ASSERT_GE(run.exitCode, 0) << run.log;
  EXPECT_TRUE(run.vectorsBack);
}

// The editing keys as the line editor takes them, with the BIOS's
// function, cursor and grey keys (and Ctrl-Break's empty word) among
// them, which it ignores.
TEST(Dos, EditingKeysAreTheLineEditorsAndExtendedKeysDoNothing) {
  CALLWRIGHT_NEEDS_DOSBOX;
  Typed typed = mapleHillTyped();
  typed[0] = "Tess\bt Usr\b\ber";  // Backspace
  typed[1] =
      "Wrong\x1b"
      "Maple Hill";              // Esc drops the line
  typed[2] = "mapx\x13le";       // Ctrl-S is Backspace too
  typed[4] = "c:\\qwk\x01\x06";  // Ctrl-A drops it, Ctrl-F takes it back
  typed[5] = "c:\\r\x04\x04";    // Ctrl-D takes back one character at a time
  std::vector<Line> lines = linesAnswering(typed);
  const std::vector<std::uint16_t> extended = {0x3B00, 0x4B00, 0x4DE0, 0x53E0, 0x4700, 0x0F09};
  for (Line& line : lines) line.extra = extended;
  Typed expected = typed;
  for (std::string& line : expected) line += '\t';  // Tab: the core ignores it too
  DosRun run = runInDosBox(wordsFor(lines));
  expectTheCoresRun(run, runCore(expected, {5, 0}, today()));
}

// The core's screen where the break key is pressed as wait `wait` begins.
console::Screen coreScreenAfterBreakAt(int wait, const std::vector<Line>& lines,
                                       const fs::path& directory) {
  scripted::ScriptedMachine machine;
  machine.date = today();
  for (int i = 0; i < wait; ++i) machine.typeKeys(lines[static_cast<std::size_t>(i)].typed + "\r");
  machine.pressBreak();
  console::Console console(machine);
  try {
    runProgram(console, directory.string());
  } catch (const errors::RunEnded&) {
  }
  return console.screen();
}

// How the break comes: Ctrl-Break through int 1Bh, Ctrl-C typed (the key
// from int 16h), or Ctrl-C as DOS meets it (int 23h).
struct BreakCase {
  int wait;
  std::uint16_t how;
};

void PrintTo(const BreakCase& c, std::ostream* out) {
  *out << "wait " << c.wait << ", word " << c.how;
}

class DosBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(DosBreak, EndsWith255AndEveryVectorBack) {
  CALLWRIGHT_NEEDS_DOSBOX;
  const int wait = GetParam().wait;
  const std::vector<Line> lines = linesAnswering(mapleHillTyped());
  std::vector<std::uint16_t> words;
  for (int i = 0; i < wait; ++i) {
    std::vector<Line> one{lines[static_cast<std::size_t>(i)]};
    std::vector<std::uint16_t> more = wordsFor(one);
    words.insert(words.end(), more.begin(), more.end());
  }
  words.push_back(GetParam().how);
  const std::string old = "the old script\r\n";
  DosRun run = runInDosBox(words, {.oldScript = old});
  ASSERT_EQ(run.exitCode, errors::kExitBreak) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  TempDir dir;
  ASSERT_FALSE(run.screens.empty());
  EXPECT_EQ(difference(run.screens.back(), coreScreenAfterBreakAt(wait, lines, dir.path())), "");
  // Only a run that got past the interview has written the script.
  ASSERT_TRUE(run.script.has_value());
  if (wait < kWaits - 1) {
    EXPECT_EQ(*run.script, old);
  } else {
    EXPECT_EQ(*run.script, runCore(mapleHillTyped(), {5, 0}, today()).script);
  }
}

std::vector<BreakCase> breakCases() {
  std::vector<BreakCase> cases;
  for (int wait = 0; wait < kWaits; ++wait) cases.push_back({wait, kBreak});
  for (int wait : {0, 5, kWaits - 2, kWaits - 1})
    for (std::uint16_t how : {kCtrlCKey, kDosCtrlC}) cases.push_back({wait, how});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, DosBreak, ::testing::ValuesIn(breakCases()), [](const auto& param) {
  const char* how = param.param.how == kBreak      ? "CtrlBreak"
                    : param.param.how == kCtrlCKey ? "CtrlCKey"
                                                   : "DosCtrlC";
  return std::string(how) + "AtWait" + std::to_string(param.param.wait);
});

// The runs that end at the script with a run-time error: its number as the
// exit code, the message on standard output, the old script as it was.
struct FileCase {
  const char* name;
  Drive drive;
  std::optional<std::uint16_t> criticalError;  // the write meets this one
  int exitCode;
  const char* message;
  const char* sentence;  // on standard error, the screen
  // The write stores only this many of its bytes, before its critical
  // error, or as a disk that filled meanwhile (where it meets none).
  std::optional<std::uint16_t> storesOnly = {};
};

// The screen's characters, row after row, as long texts wrap on it.
std::string screenText(const DosScreen& screen) {
  std::string text;
  for (std::size_t at = 0; at < screen.cells.size(); at += 2) text += screen.cells[at];
  return text;
}

// Words alone, each once separated: a text broken between words on the
// screen reads as the sentence.
std::string words(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Whether the sentence that starts with "callwright:" on the screen breaks
// only between words: none of its rows reaches column 80.
bool brokenBetweenWords(const DosScreen& screen) {
  const std::string text = screenText(screen);
  const std::size_t start = text.find("callwright:");
  if (start == std::string::npos) return false;
  for (std::size_t row = start / 80; row < 25; ++row) {
    const std::string_view line = std::string_view(text).substr(row * 80, 80);
    if (line.find_first_not_of(' ') == std::string_view::npos) break;
    if (line.back() != ' ') return false;
  }
  return true;
}

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

class DosFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(DosFile, EndsWithTheErrorAndKeepsTheOldScript) {
  CALLWRIGHT_NEEDS_DOSBOX;
  const FileCase& c = GetParam();
  std::vector<Line> lines = linesAnswering(mapleHillTyped());
  std::vector<std::uint16_t>& extra = lines[kWaits - 2].extra;
  if (c.storesOnly) extra = {kStoresOnly, *c.storesOnly};
  if (c.criticalError) extra.insert(extra.end(), {kCritical, *c.criticalError});
  DosRun run = runInDosBox(wordsFor(lines), c.drive);
  ASSERT_EQ(run.exitCode, c.exitCode) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  EXPECT_EQ(run.output, c.message);
  ASSERT_FALSE(run.screens.empty());
  EXPECT_NE(words(screenText(run.screens.back())).find(c.sentence), std::string::npos)
      << screenText(run.screens.back());
  EXPECT_TRUE(brokenBetweenWords(run.screens.back())) << screenText(run.screens.back());
  if (c.drive.folderInTheWay || c.drive.cdrom || c.drive.readOnlyFolder) {
    EXPECT_FALSE(run.script.has_value());
  } else if (!c.criticalError || !c.drive.oldScript.empty()) {
    // The old script whole, however far the new one got: its bytes, its
    // length and its time. DOSBox 0.74 gives a file of a mounted host
    // folder no time of the program's (function 5701h changes nothing
    // there; the host's time of the last write stays): there the time is
    // held where nothing was written, and on DOSBox's own FAT always.
    ASSERT_TRUE(run.script.has_value());
    EXPECT_TRUE(*run.script == c.drive.oldScript)
        << run.script->size() << " bytes, not the old script's " << c.drive.oldScript.size();
    const bool written = c.criticalError || c.storesOnly;
    if (!c.drive.oldScript.empty() && (c.drive.floppyKb > 0 || !written)) {
      EXPECT_EQ(run.scriptTime, kOldScriptTime);
    }
  }
}

// An old script longer than the new one, so that a write that stores part
// of the new one leaves old bytes after it.
const std::string kLongOldScript = std::string(6000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, DosFile,
    ::testing::Values(
        FileCase{"FolderInTheWay",
                 {.folderInTheWay = true},
                 {},
                 5,
                 "Runtime error 005 at 0001:0042.\r\n",
                 "callwright: WILDCAT.SCR could not be written: a folder of that name is in the "
                 "way (DOS error 5, access denied)."},
        FileCase{"ReadOnly",
                 {.oldScript = "read-only\r\n", .readOnly = true},
                 {},
                 5,
                 "Runtime error 005 at 0001:0042.\r\n",
                 "(DOS error 5, access denied)."},
        // Two free clusters of 512 bytes: the new script needs eight, the old
        // one holds one.
        FileCase{"FullDisk",
                 {.oldScript = "the old script\r\n", .size = "512,1,200,2"},
                 {},
                 101,
                 "Runtime error 101 at 0001:0061.\r\n",
                 "could not be written: the disk is full (DOS error 101, disk write error)."},
        // A floppy in DOSBox's own FAT, filled to leave 1 KB: its free
        // clusters as DOS counts them.
        FileCase{"FullFloppy",
                 {.oldScript = "the old script\r\n", .floppyKb = 160, .floppyFree = 1024},
                 {},
                 101,
                 "Runtime error 101 at 0001:0061.\r\n",
                 "could not be written: the disk is full (DOS error 101, disk write error)."},
        // DOSBox answers a write to an image it opened read-only with "path
        // not found", where a PC's write-protected floppy asks int 24h (the
        // rows below).
        FileCase{"ReadOnlyFloppyImage",
                 {.oldScript = "the old script\r\n", .readOnly = true, .floppyKb = 160},
                 {},
                 3,
                 "Runtime error 003 at 0001:0042.\r\n",
                 "(DOS error 3, path not found)."},
        // A CD-ROM: MSCDEX answers a new file there with "file not found".
        FileCase{"CdRom",
                 {.cdrom = true},
                 {},
                 5,
                 "Runtime error 005 at 0001:0042.\r\n",
                 "could not be written: this drive cannot be written (a CD-ROM) (DOS error 5, "
                 "access denied)."},
        // A folder the host does not let DOSBox write: DOSBox answers a new
        // file there with "file not found".
        FileCase{"ReadOnlyHostFolder",
                 {.readOnlyFolder = true},
                 {},
                 2,
                 "Runtime error 002 at 0001:0042.\r\n",
                 "could not be written: the drive or folder cannot be written (DOS error 2, "
                 "file not found)."},
        FileCase{"WriteProtected",
                 {},
                 0,
                 150,
                 "Runtime error 150 at 0001:0086.\r\n",
                 "(DOS error 150, disk is write-protected)."},
        FileCase{"DriveNotReady",
                 {},
                 2,
                 152,
                 "Runtime error 152 at 0001:0086.\r\n",
                 "(DOS error 152, drive not ready)."},
        FileCase{"GeneralFailure",
                 {},
                 12,
                 162,
                 "Runtime error 162 at 0001:0086.\r\n",
                 "(DOS error 162, hardware failure)."},
        // The write over an old script fails once room is sure: the old
        // script, emptied to be written, is put back as it was.
        FileCase{"GeneralFailureOverAnOldScript",
                 {.oldScript = "the old script\r\n"},
                 12,
                 162,
                 "Runtime error 162 at 0001:0086.\r\n",
                 "(DOS error 162, hardware failure)."},
        // The same after the first KB of the new script reached the disk.
        FileCase{"GeneralFailurePartWayOverAnOldScript",
                 {.oldScript = kLongOldScript},
                 12,
                 162,
                 "Runtime error 162 at 0001:0086.\r\n",
                 "(DOS error 162, hardware failure).",
                 1024},
        // A disk that filled after room was made: the write stores part
        // and says it wrote no more.
        FileCase{"DiskFilledPartWayOverAnOldScript",
                 {.oldScript = kLongOldScript},
                 {},
                 101,
                 "Runtime error 101 at 0001:0086.\r\n",
                 "could not be written: the disk is full (DOS error 101, disk write error).",
                 1024},
        // On DOSBox's own FAT, whose clusters the emptied script gave up.
        FileCase{"GeneralFailureOverAnOldScriptOnAFloppy",
                 {.oldScript = "the old script\r\n", .floppyKb = 160},
                 12,
                 162,
                 "Runtime error 162 at 0001:0086.\r\n",
                 "(DOS error 162, hardware failure)."},
        FileCase{"DriveNotReadyPartWayOnAFloppy",
                 {.oldScript = kLongOldScript, .floppyKb = 160},
                 2,
                 152,
                 "Runtime error 152 at 0001:0086.\r\n",
                 "(DOS error 152, drive not ready).",
                 1024}),
    [](const auto& param) { return std::string(param.param.name); });

// A monochrome adapter (Hercules, MDA) shows nothing of the colour
// screen's memory, nor does a colour card left in the monochrome mode: the
// run is refused before it starts, so nothing is typed unseen, and no
// script is written; the sentence says what gives a colour card its colour
// again.
struct MonochromeCase {
  const char* name;
  Drive drive;
};

void PrintTo(const MonochromeCase& c, std::ostream* out) {
  *out << c.name;
}

class DosMonochrome : public ::testing::TestWithParam<MonochromeCase> {};

TEST_P(DosMonochrome, ItSaysSoAndDoesNotRun) {
  CALLWRIGHT_NEEDS_DOSBOX;
  DosRun run = runInDosBox(wordsFor(linesAnswering(mapleHillTyped())), GetParam().drive);
  EXPECT_EQ(run.exitCode, 1) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  ASSERT_TRUE(run.script.has_value());
  EXPECT_EQ(*run.script, "the old script\r\n");
  ASSERT_FALSE(run.screens.empty());
  EXPECT_NE(words(screenText(run.screens.back()))
                .find("callwright: the screen is in monochrome text mode, and Callwright needs a "
                      "colour one (CGA, EGA or VGA): on a colour card, MODE CO80 switches it to "
                      "colour; an MDA or Hercules card has none."),
            std::string::npos)
      << screenText(run.screens.back());
  EXPECT_TRUE(brokenBetweenWords(run.screens.back())) << screenText(run.screens.back());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosMonochrome,
    ::testing::Values(MonochromeCase{"HerculesCard",
                                     {.oldScript = "the old script\r\n", .machine = "hercules"}},
                      MonochromeCase{"ColourCardInMode7",
                                     {.oldScript = "the old script\r\n", .monochromeMode = true}}),
    [](const auto& param) { return std::string(param.param.name); });

// /? answers on standard output, names every switch, and runs nothing.
TEST(Dos, SlashQuestionMarkAnswersAndRunsNothing) {
  CALLWRIGHT_NEEDS_DOSBOX;
  DosRun run = runInDosBox({keyWord('\r')}, {.oldScript = "the old script\r\n", .arguments = "/?"});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  EXPECT_TRUE(run.output.starts_with("Usage: CALLWRIT [/? | /V]\r\n")) << run.output;
  EXPECT_NE(run.output.find("See README.TXT.\r\n"), std::string::npos) << run.output;
  ASSERT_TRUE(run.script.has_value());
  EXPECT_EQ(*run.script, "the old script\r\n");
}

}  // namespace
}  // namespace callwright::testing

namespace callwright::testing {
namespace {

// The CPU check runs before any 386 instruction, so DOSBox (a 386 at
// least) cannot show it failing. Its first instructions are played here on
// a model of the three CPUs' flags: an 8086 keeps the flags' top four bits
// set, a 286 in real mode keeps them clear, a 386 lets bits 12-14 change.
// Any instruction the model does not know ends the play: on a 386 that
// must be the first 386 instruction, on the older two never before the
// sentence and the exit. The model's DOS gives the program a number of
// paragraphs from its PSP (the word at the PSP's offset 2 ends them), and
// nothing may be pushed outside them.
enum class Cpu { k8086, k286, k386 };

struct Played {
  std::string printed;  // by int 21h, function 9
  int exitCode = -1;    // by int 21h, function 4Ch
  std::uint16_t stoppedAt = 0;
  bool at386Instruction = false;
  std::uint16_t stackPointer = 0;  // where the play stopped
  bool pushedOutside = false;      // above the memory given, or into the image
};

Played playStart(const std::string& image, Cpu cpu, std::uint16_t paragraphs) {
  constexpr std::uint16_t kPsp = 0x1000;
  const auto pspEnd = static_cast<std::uint16_t>(kPsp + paragraphs);
  auto byteAt = [&](std::uint16_t offset) -> std::uint8_t {
    if (offset == 2) return static_cast<std::uint8_t>(pspEnd & 0xFF);
    if (offset == 3) return static_cast<std::uint8_t>(pspEnd >> 8);
    return static_cast<std::uint8_t>(image.at(static_cast<std::size_t>(offset - 0x100)));
  };
  auto wordAt = [&](std::uint16_t offset) {
    return static_cast<std::uint16_t>(byteAt(offset) |
                                      byteAt(static_cast<std::uint16_t>(offset + 1)) << 8);
  };
  auto settle = [cpu](std::uint16_t flags) -> std::uint16_t {
    switch (cpu) {
      case Cpu::k8086:
        return flags | 0xF000;
      case Cpu::k286:
        return flags & 0x0FFF;
      case Cpu::k386:
        return flags & 0x7FFF;
    }
    return flags;
  };
  // The registers by their number in an instruction: AX, CX, DX, BX, SP.
  enum { kAx, kCx, kDx, kBx, kSp };
  std::uint16_t reg[8] = {0, 0, 0, 0, 0xFFFC, 0, 0, 0};
  std::uint16_t ip = 0x100;
  std::uint16_t flags = settle(0x0002);
  const std::uint32_t top = paragraphs >= 0x1000 ? 0x10000u : paragraphs * 16u;
  const std::size_t imageEnd = 0x100 + image.size();
  std::vector<std::uint16_t> stack;
  Played played;
  auto push = [&](std::uint16_t value) {
    reg[kSp] = static_cast<std::uint16_t>(reg[kSp] - 2);
    if (reg[kSp] + 2u > top || reg[kSp] < imageEnd) played.pushedOutside = true;
    stack.push_back(value);
  };
  auto pop = [&] {
    reg[kSp] = static_cast<std::uint16_t>(reg[kSp] + 2);
    const std::uint16_t value = stack.back();
    stack.pop_back();
    return value;
  };
  auto setZero = [&](std::uint16_t value) {
    flags = static_cast<std::uint16_t>(value == 0 ? flags | 0x40 : flags & ~0x40);
  };
  auto compare = [&](std::uint16_t a, std::uint16_t b) {
    setZero(static_cast<std::uint16_t>(a - b));
    flags = static_cast<std::uint16_t>(a < b ? flags | 0x01 : flags & ~0x01);
  };
  auto jumpIf = [&](bool taken) {
    ip = static_cast<std::uint16_t>(
        ip + 2 +
        (taken ? static_cast<std::int8_t>(byteAt(static_cast<std::uint16_t>(ip + 1))) : 0));
  };
  for (int steps = 0; steps < 200; ++steps) {
    const std::uint8_t op = byteAt(ip);
    const std::uint8_t modrm = byteAt(static_cast<std::uint16_t>(ip + 1));
    const int from = modrm >> 3 & 7;  // a two-register instruction's
    const int to = modrm & 7;
    const bool registers = (modrm & 0xC0) == 0xC0;
    const auto imm = wordAt(static_cast<std::uint16_t>(ip + 1));
    std::uint16_t& ax = reg[kAx];
    switch (op) {
      case 0x9C:
        push(flags);
        ip += 1;
        continue;
      case 0x9D:
        flags = settle(pop());
        ip += 1;
        continue;
      case 0x50:
      case 0x52:
        push(reg[op - 0x50]);
        ip += 1;
        continue;
      case 0x58:
      case 0x5A:
        reg[op - 0x58] = pop();
        ip += 1;
        continue;
      case 0x89:  // mov r16, r16
        if (!registers) break;
        reg[to] = reg[from];
        ip += 2;
        continue;
      case 0x8B:  // mov r16, [address]
        if ((modrm & 0xC7) != 0x06) break;
        reg[from] = wordAt(wordAt(static_cast<std::uint16_t>(ip + 2)));
        ip += 4;
        continue;
      case 0x8C:  // mov r16, CS
        if (!registers || from != 1) break;
        reg[to] = kPsp;
        ip += 2;
        continue;
      case 0x29:  // sub r16, r16
        if (!registers) break;
        compare(reg[to], reg[from]);
        reg[to] = static_cast<std::uint16_t>(reg[to] - reg[from]);
        ip += 2;
        continue;
      case 0x81:  // cmp r16, imm16
        if (!registers || from != 7) break;
        compare(reg[to], wordAt(static_cast<std::uint16_t>(ip + 2)));
        ip += 4;
        continue;
      case 0xD3:  // shl r16, cl
        if (!registers || from != 4) break;
        reg[to] = static_cast<std::uint16_t>(reg[to] << (reg[kCx] & 0x1F));
        ip += 2;
        continue;
      case 0xB1:  // mov cl, imm8
        reg[kCx] = static_cast<std::uint16_t>((reg[kCx] & 0xFF00) | modrm);
        ip += 2;
        continue;
      case 0x25:
        ax &= imm;
        setZero(ax);
        ip += 3;
        continue;
      case 0x0D:
        ax |= imm;
        setZero(ax);
        ip += 3;
        continue;
      case 0x3D:
        compare(ax, imm);
        ip += 3;
        continue;
      case 0xA9:
        setZero(ax & imm);
        ip += 3;
        continue;
      case 0xB8:
        ax = imm;
        ip += 3;
        continue;
      case 0xBA:
        reg[kDx] = imm;
        ip += 3;
        continue;
      case 0xB4:
        ax = static_cast<std::uint16_t>((ax & 0xFF) | modrm << 8);
        ip += 2;
        continue;
      case 0x74:
        jumpIf(flags & 0x40);
        continue;
      case 0x72:
        jumpIf(flags & 0x01);
        continue;
      case 0x73:
        jumpIf(!(flags & 0x01));
        continue;
      case 0xCD:
        if (modrm != 0x21) break;
        if (ax >> 8 == 0x09)
          for (std::uint16_t at = reg[kDx]; byteAt(at) != '$'; ++at)
            played.printed += static_cast<char>(byteAt(at));
        if (ax >> 8 == 0x4C) {
          played.exitCode = ax & 0xFF;
          played.stackPointer = reg[kSp];
          return played;
        }
        ip += 2;
        continue;
      default:
        break;
    }
    played.stoppedAt = ip;
    played.at386Instruction = op == 0x66 || op == 0x67 || op == 0x0F;
    played.stackPointer = reg[kSp];
    return played;
  }
  return played;
}

// With the whole segment, and with the least memory the EXE header lets
// DOS give (the image and a little room above it): there the stack is
// moved to the top of that memory before the first push.
TEST(Dos, TheCpuCheckSendsAnOlderPcAwayBeforeAny386Instruction) {
  if (dosTestsOff()) GTEST_SKIP() << kDosTestsOff;
  if (!fs::exists(dosProgram())) CALLWRIGHT_LACKS_CAPABILITY << "needs " << dosProgram();
  const std::string exe = readFile(dosProgram());
  const std::string image = exe.substr(32);  // after the EXE header
  const auto leastAfterImage = static_cast<std::uint16_t>(static_cast<unsigned char>(exe[10]) |
                                                          static_cast<unsigned char>(exe[11]) << 8);
  const auto least = static_cast<std::uint16_t>(0x10 + (image.size() + 15) / 16 + leastAfterImage);
  for (std::uint16_t paragraphs : {std::uint16_t{0x1000}, least}) {
    SCOPED_TRACE("paragraphs " + std::to_string(paragraphs));
    for (Cpu cpu : {Cpu::k8086, Cpu::k286}) {
      Played played = playStart(image, cpu, paragraphs);
      EXPECT_EQ(played.printed, "Callwright needs a 386 or later.\r\n");
      EXPECT_EQ(played.exitCode, 1);
      EXPECT_FALSE(played.pushedOutside);
    }
    Played on386 = playStart(image, Cpu::k386, paragraphs);
    EXPECT_TRUE(on386.at386Instruction) << "stopped at " << on386.stoppedAt;
    EXPECT_EQ(on386.printed, "");
    EXPECT_EQ(on386.exitCode, -1);
    EXPECT_FALSE(on386.pushedOutside);
    EXPECT_EQ(on386.stackPointer, paragraphs >= 0x1000 ? 0xFFFC : paragraphs * 16);
  }
}

}  // namespace
}  // namespace callwright::testing

namespace callwright::testing {
namespace {

fs::path dosZip() {
  return dosProgram().parent_path() / "package" / "callwright-" CALLWRIGHT_VERSION "-dos.zip";
}

#define CALLWRIGHT_NEEDS_DOS_ZIP  \
  if (dosTestsOff())              \
    GTEST_SKIP() << kDosTestsOff; \
  else if (!fs::exists(dosZip())) \
  CALLWRIGHT_LACKS_CAPABILITY << "needs " << dosZip() << " (bash scripts/dos_build.sh)"

// The parts of how to run it, each a screen's worth.
constexpr const char* kReadmes[] = {"README.TXT", "README2.TXT", "README3.TXT"};

std::string fromTheZip(const char* name) {
  return commandOutput("unzip -p '" + dosZip().string() + "' " + name);
}

// A text's words, each once separated, its lines run together.
std::string flowed(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return words(text);
}

// The zip holds the program, how to run it and the licence, with 8.3 names
// at its top, the texts in CR LF for DOS's editors, and the program the
// tests ran.
TEST(Dos, TheZipHoldsTheProgramItsReadmeAndLicenceInCrLf) {
  CALLWRIGHT_NEEDS_DOS_ZIP;
  const fs::path zip = dosZip();
  const std::string quoted = "'" + zip.string() + "'";
  EXPECT_EQ(commandOutput("unzip -Z1 " + quoted + " | LC_ALL=C sort"),
            "CALLWRIT.EXE\nLICENSE.TXT\nREADME.TXT\nREADME2.TXT\nREADME3.TXT\n");
  for (const char* text : {"README.TXT", "README2.TXT", "README3.TXT", "LICENSE.TXT"}) {
    const std::string bytes = fromTheZip(text);
    ASSERT_FALSE(bytes.empty()) << text;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
      ASSERT_TRUE(at > 0 && bytes[at - 1] == '\r') << text << ": a line without CR at byte " << at;
    for (char c : bytes)
      ASSERT_LT(static_cast<unsigned char>(c), 0x80) << text << " is not plain ASCII";
  }
  EXPECT_EQ(fromTheZip("CALLWRIT.EXE"), readFile(dosProgram()));
  // DOSBox has no MORE, and TYPE leaves the last lines in view: each part
  // fits a screen with the command and the prompt (TypeShowsEachReadme...
  // shows it in DOSBox), and no line of any wraps; the first says what a
  // user needs to run it and names the rest.
  for (const char* part : kReadmes) {
    const std::vector<std::string> lines = crlfLines(fromTheZip(part));
    EXPECT_LE(lines.size(), 22u) << part;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_LT(lines[i].size(), 80u) << part << " line " << i + 1;
  }
  const std::vector<std::string> lines = crlfLines(fromTheZip("README.TXT"));
  std::string firstScreen;
  for (std::size_t i = 0; i < lines.size() && i < 24; ++i) firstScreen += lines[i] + "\n";
  for (const char* needed :
       {"386", "colour screen", "monochrome", "DOS 5.0", "CALLWRIT /?", "Ctrl-C", "QMODEM /S=MAPLE",
        "KB of free conventional memory", "TYPE README2.TXT", "TYPE README3.TXT"})
    EXPECT_NE(flowed(firstScreen).find(needed), std::string::npos) << needed;
}

// Each part as TYPE leaves it on DOSBox's screen: every line in view, in
// order, after the prompt of one more command.
TEST(Dos, TypeShowsEachReadmeWholeInDosBox) {
  CALLWRIGHT_NEEDS_DOSBOX;
  CALLWRIGHT_NEEDS_DOS_ZIP;
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
  const fs::path c = dir / "c";
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < std::size(kReadmes); ++i) {
    // Each in a directory of its own, where RUNKEYS.COM leaves the screen.
    const std::string folder = "P" + std::to_string(i + 1);
    fs::create_directories(c / folder);
    writeFile(c / folder / kReadmes[i], fromTheZip(kReadmes[i]));
    lines.push_back("CD \\" + folder);
    lines.push_back(std::string("TYPE ") + kReadmes[i]);
    lines.push_back("C:\\RUNKEYS.COM NONE.EXE");
  }
  fs::copy_file(CALLWRIGHT_RUNKEYS, c / "RUNKEYS.COM");
  const std::string log = runDosBoxLines(c, lines);
  for (std::size_t i = 0; i < std::size(kReadmes); ++i) {
    SCOPED_TRACE(kReadmes[i]);
    const DosRun run = runkeysResults(c / ("P" + std::to_string(i + 1)));
    ASSERT_EQ(run.screens.size(), 1u) << log;
    const std::string screen = screenText(run.screens[0]);
    auto row = [&](std::size_t r) {
      std::string text = screen.substr(r * 80, 80);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    };
    const std::vector<std::string> part = crlfLines(fromTheZip(kReadmes[i]));
    ASSERT_FALSE(part.empty());
    std::size_t first = 0;
    while (first < 25 && row(first) != part[0]) ++first;
    ASSERT_LT(first, 25u) << "the first line is not in view:\n" << screen;
    ASSERT_LE(first + part.size(), 25u) << screen;
    for (std::size_t at = 0; at < part.size(); ++at) EXPECT_EQ(row(first + at), part[at]);
  }
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// README.TXT's commands: its lines set in by five spaces.
std::vector<std::string> readmeCommands() {
  std::vector<std::string> commands;
  for (const std::string& line : crlfLines(fromTheZip("README.TXT")))
    if (line.starts_with("     ") && line.size() > 5 && line[5] != ' ')
      commands.push_back(line.substr(5));
  return commands;
}

// The KB of free conventional memory README.TXT says a run needs.
int readmeKb() {
  const std::string readme = flowed(fromTheZip("README.TXT"));
  const std::size_t at = readme.find(" KB of free conventional memory");
  if (at == std::string::npos) return -1;
  const std::size_t start = readme.rfind(' ', at - 1) + 1;
  return std::atoi(readme.substr(start, at - start).c_str());
}

// From the zip to MAPLE.SCR in Qmodem's SCRIPTS directory, typing the
// commands README.TXT gives (the program's under the keyboard player):
// unpacked into C:\CALLWRIT, run there, the script copied and renamed as
// the completion screen says; then run again with another phone number
// and copied over the old MAPLE.SCR, as README.TXT says a second run is.
TEST(Dos, TheReadmesWayFromTheZipLeavesAWholeScriptAtTheFirstRunAndTheSecond) {
  CALLWRIGHT_NEEDS_DOSBOX;
  CALLWRIGHT_NEEDS_DOS_ZIP;
  const std::vector<std::string> commands = readmeCommands();
  ASSERT_EQ(commands.size(), 5u);
  ASSERT_EQ(commands[0], "CD \\CALLWRIT");
  ASSERT_EQ(commands[1], "CALLWRIT");
  ASSERT_TRUE(commands[3].starts_with("REN "));
  auto played = [](std::string command) {
    return command == "CALLWRIT" ? "C:\\RUNKEYS.COM CALLWRIT.EXE" : command;
  };
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
  const fs::path c = dir / "c";
  const fs::path scripts = c / "QMODEM" / "SCRIPTS";
  fs::create_directories(scripts);
  fs::create_directories(c / "CALLWRIT");
  ASSERT_EQ(
      std::system(
          ("unzip -q '" + dosZip().string() + "' -d '" + (c / "CALLWRIT").string() + "'").c_str()),
      0);
  fs::copy_file(CALLWRIGHT_RUNKEYS, c / "RUNKEYS.COM");

  const Typed first = mapleHillTyped();
  writeWords(c / "CALLWRIT" / "KEYS.BIN", wordsFor(linesAnswering(first)));
  std::string log = runDosBoxLines(c, {commands[0], played(commands[1]), commands[2], commands[3]});
  DosRun run = runkeysResults(c / "CALLWRIT");
  ASSERT_EQ(run.exitCode, 0) << log;
  ASSERT_EQ(run.screens.size(), static_cast<std::size_t>(kWaits + 1)) << log;
  // The completion screen names the directory and the name the commands use.
  const std::string completion = words(screenText(run.screens[kWaits - 1]));
  for (const char* named : {"Copy this file to C:\\QMODEM\\SCRIPTS", "rename it to MAPLE.SCR"})
    EXPECT_NE(completion.find(named), std::string::npos) << named;
  EXPECT_EQ(readFile(scripts / "MAPLE.SCR"), runCore(first, {5, 0}, today()).script);
  EXPECT_EQ(namesIn(scripts), std::vector<std::string>{"MAPLE.SCR"});

  Typed second = first;
  second[7] = "5559876";
  writeWords(c / "CALLWRIT" / "KEYS.BIN", wordsFor(linesAnswering(second)));
  std::vector<std::string> again = {commands[0], played(commands[1])};
  again.insert(again.end(), commands.begin() + 4, commands.end());
  log = runDosBoxLines(c, again);
  run = runkeysResults(c / "CALLWRIT");
  ASSERT_EQ(run.exitCode, 0) << log;
  const std::string script = runCore(second, {5, 0}, today()).script;
  ASSERT_NE(script, runCore(first, {5, 0}, today()).script);
  EXPECT_EQ(readFile(scripts / "MAPLE.SCR"), script);
  EXPECT_EQ(namesIn(scripts), std::vector<std::string>{"MAPLE.SCR"});
}

// LOADFIX takes memory a KB at a time (and leaves a hole of its own size
// below it): the KB that leave `kb` KB free, and less than a KB more,
// from what is free after LOADFIX of 1 KB.
int loadfixLeaving(int kb) {
  static const long afterOne =
      runInDosBox({keyWord('\r')}, {.loadfixKb = 1, .arguments = "/V"}).freeBytes;
  return static_cast<int>(1 + (afterOne - kb * 1024L) / 1024);
}

class DosShortOfMemory : public ::testing::TestWithParam<int> {};

// With too little memory free for a run (a TSR loaded, or shelled out of
// Qmodem) it ends with 203 before it draws or reads anything, saying how
// much a run needs (README.TXT's figure) and how much there was.
TEST_P(DosShortOfMemory, EndsWith203AndSaysHowMuch) {
  CALLWRIGHT_NEEDS_DOSBOX;
  CALLWRIGHT_NEEDS_DOS_ZIP;
  const int kb = GetParam();
  const int loadfix = loadfixLeaving(kb);
  ASSERT_GT(loadfix, 0);
  const std::string old = "the old script\r\n";
  DosRun run = runInDosBox(wordsFor(linesAnswering(mapleHillTyped())),
                           {.oldScript = old, .loadfixKb = loadfix});
  EXPECT_GE(run.freeBytes, kb * 1024L);
  EXPECT_LT(run.freeBytes, (kb + 1) * 1024L);
  ASSERT_EQ(run.exitCode, 203) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  EXPECT_EQ(run.output, "Runtime error 203 at 0001:00CB.\r\n");
  // One screen, as the program left it: it never waited for a key, and drew
  // nothing (no shaded backdrop).
  ASSERT_EQ(run.screens.size(), 1u);
  const std::string screen = screenText(run.screens[0]);
  EXPECT_EQ(screen.find('\xB0'), std::string::npos) << screen;
  EXPECT_NE(words(screen).find("callwright: too little memory for a run: it needs " +
                               std::to_string(readmeKb()) +
                               " KB of free conventional memory, and there were " +
                               std::to_string(kb) + " KB (runtime error 203, heap overflow)."),
            std::string::npos)
      << screen;
  EXPECT_TRUE(brokenBetweenWords(run.screens[0])) << screen;
  ASSERT_TRUE(run.script.has_value());
  EXPECT_EQ(*run.script, old);
}

INSTANTIATE_TEST_SUITE_P(Cases, DosShortOfMemory, ::testing::Values(48, 56), [](const auto& param) {
  return "Leaving" + std::to_string(param.param) + "Kb";
});

// The KB more than a first run that README3.TXT says a run over an old
// script needs, besides the old script's size.
int readmeKbMoreOverAnOldScript() {
  const std::string readme = flowed(fromTheZip("README3.TXT"));
  const std::string said = " KB more and the old script's size";
  const std::size_t at = readme.find(said);
  if (at == std::string::npos) return -1;
  const std::size_t start = readme.rfind(' ', at - 1) + 1;
  return std::atoi(readme.substr(start, at - start).c_str());
}

// With as much free as README.TXT says a run needs, the run with the
// longest answers (the most heap) is the core's to the last byte; again
// over the script it wrote, as a second run writes in place, with as much
// more as README3.TXT says keeping the old script takes (outside the
// program's segment). With only what a first run needs, that second run
// has nowhere to keep the old script: it ends as out of memory does
// everywhere, before the old script changes.
TEST(Dos, WithTheMemoryTheReadmeNamesTheLongestRunCompletes) {
  CALLWRIGHT_NEEDS_DOSBOX;
  CALLWRIGHT_NEEDS_DOS_ZIP;
  const int kb = readmeKb();
  ASSERT_GT(kb, 0);
  const int more = readmeKbMoreOverAnOldScript();
  ASSERT_GT(more, 0);
  Typed typed;
  for (std::size_t i = 0; i < typed.size(); ++i)
    typed[i] = std::string(126, static_cast<char>('a' + i));
  const auto core = runCore(typed, {5, 0}, today());
  const int oldKb = static_cast<int>((core.script.size() + 1023) / 1024);
  for (const std::string& old : {std::string(), core.script}) {
    SCOPED_TRACE(old.empty() ? "a first run" : "over its own script");
    const int given = old.empty() ? kb : kb + more + oldKb;
    DosRun run = runInDosBox(wordsFor(linesAnswering(typed)),
                             {.oldScript = old, .loadfixKb = loadfixLeaving(given)});
    EXPECT_GE(run.freeBytes, given * 1024L);
    EXPECT_LT(run.freeBytes, (given + 1) * 1024L);
    expectTheCoresRun(run, core, old);
  }
  DosRun run = runInDosBox(wordsFor(linesAnswering(typed)),
                           {.oldScript = core.script, .loadfixKb = loadfixLeaving(kb)});
  ASSERT_EQ(run.exitCode, 203) << run.log;
  EXPECT_TRUE(run.vectorsBack);
  const errors::RunEnded outOfMemory = errors::ended(errors::End::kOutOfMemory);
  EXPECT_EQ(run.output, outOfMemory.message());
  ASSERT_FALSE(run.screens.empty());
  EXPECT_NE(words(screenText(run.screens.back())).find(outOfMemory.sentence()), std::string::npos)
      << screenText(run.screens.back());
  ASSERT_TRUE(run.script.has_value());
  EXPECT_TRUE(*run.script == core.script) << "the old script is not as it was";
  EXPECT_EQ(run.scriptTime, kOldScriptTime);
}

}  // namespace
}  // namespace callwright::testing
