// CALLWRIT.EXE in DOSBox, headless, on a C: drive of its own (a folder, or
// a floppy image as A:): RUNKEYS.COM (runkeys.asm) plays the keyboard
// BIOS from key words, dumps the screen at each marker and once the
// program has ended, and records the exit code and whether the vectors the
// program hooks are back. DOS's tests and the memory benchmark run it so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace callwright::testing {

// The key words' markers (runkeys.asm says what each does).
inline constexpr std::uint16_t kDump = 0xFFFF;
inline constexpr std::uint16_t kBreak = 0xFFFE;
inline constexpr std::uint16_t kCritical = 0xFFFD;
inline constexpr std::uint16_t kDosCtrlC = 0xFFFC;
inline constexpr std::uint16_t kDumpMemory = 0xFFFB;
inline constexpr std::uint16_t kCriticalNoFail = 0xFFFA;
inline constexpr std::uint16_t kStoresOnly = 0xFFF9;

// An old script's modification time (2001-02-03 04:05:06 UTC: even
// seconds, as DOS keeps a file's time), in seconds.
inline constexpr long kOldScriptTime = 981173106;

struct DosScreen {
  std::string cells;  // 4000 bytes: character, attribute
  int column = 0;     // 1-based
  int row = 0;
};

struct DosRun {
  int exitCode = -1;
  bool vectorsBack = false;
  int clockReads = -1;             // calls of int 1Ah function 00h, which DOS's date relies on
  std::vector<DosScreen> screens;  // at each dump, the last as the program left it
  std::optional<std::string> script;
  long scriptTime = -1;  // its modification time, as the host has it
  std::string output;    // standard output
  std::string memory;    // the program's segment, where the keys asked for it
  std::string log;       // DOSBox's own, for a failure
  // The largest block of free memory just before the program was run (its
  // environment's copy comes out of it too): what MEM would show.
  long freeBytes = -1;
};

struct Drive {
  std::string oldScript = {};  // WILDCAT.SCR before the run, if any, of kOldScriptTime
  bool folderInTheWay = false;
  bool readOnly = false;
  // "bytes per sector, sectors per cluster, clusters, free clusters".
  std::string size = {};
  std::string version = {};  // for VER SET: "6 22"
  // The script's drive is A:, a floppy image of this many KB in DOSBox's
  // own FAT (0: C:, a folder of the host's), filled to leave about
  // `floppyFree` bytes; read-only as `readOnly` says.
  int floppyKb = 0;
  long floppyFree = -1;
  // The script's drive is D:, an empty CD-ROM (DOSBox's MSCDEX).
  bool cdrom = false;
  // The script's drive is D:, an empty folder the host does not let
  // DOSBox write.
  bool readOnlyFolder = false;
  std::string machine = "svga_s3";  // "hercules" for a monochrome PC
  // The video BIOS set to mode 7 first, as a colour card can be.
  bool monochromeMode = false;
  // LOADFIX takes this many KB before the run, leaving less free.
  int loadfixKb = 0;
  std::string arguments = {};  // the program's command tail
};

// Runs `program` with these key words (none: DOSBox's own keyboard,
// typed through X by dosbox_keyboard.sh) on `drive`.
DosRun runInDosBox(const std::filesystem::path& program, const std::filesystem::path& runkeys,
                   const std::vector<std::uint16_t>& words, const Drive& drive = {});

// DOSBox with `c` (in a folder anyone may pass through) as C:, running
// these lines once C: is current, as a user would type them; DOSBox's log.
std::string runDosBoxLines(const std::filesystem::path& c, const std::vector<std::string>& lines);
// The key words as RUNKEYS.COM reads them, into a KEYS.BIN.
void writeWords(const std::filesystem::path& path, const std::vector<std::uint16_t>& words);
// What RUNKEYS.COM left in this folder of the host's: the run's exit code,
// screens, standard output and free memory.
DosRun runkeysResults(const std::filesystem::path& folder);

}  // namespace callwright::testing
