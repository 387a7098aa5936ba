/*
 * Lays out a temporary DOS machine on the host, runs DOSBox on it and reads back what the run left
 * behind. runInDosBox prepares the C: folder, an optional floppy image or second drive and the
 * configuration, launch runs DOSBox to its end, and runkeysResults turns the files left on C: into
 * a DosRun. Files and their owners and modes must be in place before launch. Under root, what
 * DOSBox uses is handed to uid 65534, which it then runs as. Failed preparation throws or aborts,
 * while a failed run shows in the DosRun's defaults and log.
 */
#include "support/dosbox_run.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/capability.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {

namespace fs = std::filesystem;

namespace {

// The old script's modification time, as the host keeps it.
void giveOldScriptTime(const fs::path& path) {
  const utimbuf times{kOldScriptTime, kOldScriptTime};
  if (::utime(path.c_str(), &times) != 0)
    throw std::runtime_error("the old script's time could not be set on " + path.string());
}

// Gives -1 when stat fails, the same value DosRun::scriptTime starts with.
long modificationTime(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_mtime) : -1;
}

// mtools on a floppy image, whatever its geometry.
std::string mtools(const std::string& command) {
  // The variable and the redirection bind to one simple command, so `command` must not be a
  // pipeline or a list. With stderr dropped, callers learn of a failure only from the exit status
  // or from empty output.
  return "MTOOLS_SKIP_CHECK=1 " + command + " 2>/dev/null";
}

// The free bytes mdir reports on the image.
long floppyFreeBytes(const fs::path& image) {
  std::string out;
  if (FILE* pipe = popen(mtools("mdir -i '" + image.string() + "' ::").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
      if (std::string(line).find("bytes free") != std::string::npos) out = line;
    pclose(pipe);
  }
  // Digits are joined across any grouping: "1 457 664 bytes free" gives 1457664. Output without
  // such a line gives -1.
  std::string digits;
  for (char c : out)
    if (c >= '0' && c <= '9') digits += c;
  return digits.empty() ? -1 : std::atol(digits.c_str());
}

// A floppy image: formatted, the old script and a filler copied onto it.
void makeFloppy(const fs::path& image, const Drive& drive, const fs::path& scratch) {
  const std::string quoted = "'" + image.string() + "'";
  const std::string format = std::string(kWithSystemTools) + "mkfs.fat -C " + quoted + " " +
                             std::to_string(drive.floppyKb) + " >/dev/null";
  if (std::system(format.c_str()) != 0)
    throw std::runtime_error("mkfs.fat could not make " + image.string());
  // The time is set after the write, which would otherwise renew it, and mcopy's -m carries it
  // onto the image.
  auto copyOn = [&](const std::string& bytes, const char* name) {
    writeFile(scratch / name, bytes);
    giveOldScriptTime(scratch / name);
    if (std::system(
            mtools("mcopy -m -i " + quoted + " '" + (scratch / name).string() + "' ::" + name)
                .c_str()) != 0)
      throw std::runtime_error(std::string("mcopy could not put ") + name + " on the image");
  };
  if (!drive.oldScript.empty()) copyOn(drive.oldScript, "WILDCAT.SCR");
  // Room is measured after the old script is on the image, so the filler allows for it. With
  // 1457664 bytes free and floppyFree 1000, the filler is 1456664 bytes; in 512-byte clusters it
  // takes 2846 of 2847, leaving 512.
  if (drive.floppyFree >= 0) {
    long free = floppyFreeBytes(image);
    // Also catches the -1 of an unreadable listing, since floppyFree is at least 0 here.
    if (free <= drive.floppyFree) throw std::runtime_error("the image has too little room to fill");
    copyOn(std::string(static_cast<std::size_t>(free - drive.floppyFree), 'f'), "FILLER.BIN");
  }
}

// DOSBox run by root writes files the drive marks read-only, so it runs as
// nobody, who owns the drive.
std::string asUser() {
  return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// Does nothing unless run as root. Files made after this call keep root as owner, so it has to
// follow the writes; lchown changes a link itself, not what it points to.
void giveToRunner(const fs::path& path) {
  if (geteuid() != 0) return;
  if (fs::is_directory(path))
    for (const auto& entry : fs::recursive_directory_iterator(path))
      if (lchown(entry.path().c_str(), 65534, 65534) != 0) std::abort();
  if (lchown(path.c_str(), 65534, 65534) != 0) std::abort();
}

// DOSBox's configuration: this machine, these autoexec lines.
std::string configFor(const std::string& machine, const std::string& autoexec) {
  // The autoexec section comes last, because the lines after its header are taken as commands.
  return "[sdl]\noutput=surface\n[dosbox]\nmachine=" + machine +
         "\nmemsize=4\n"
         "[cpu]\ncore=normal\ncputype=386\ncycles=fixed 20000\n"
         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
         "[serial]\nserial1=disabled\nserial2=disabled\n"
         "[autoexec]\n" +
         autoexec;
}

// DOSBox run on home/dosbox.conf, headless, or with DOSBox's own keyboard
// typed on through X; DOSBox's log.
std::string launch(const fs::path& home, bool typed) {
  // Called again here because the callers write dosbox.conf just before launching.
  giveToRunner(home);
  const std::string command =
      typed ? "bash \"" + (fs::path(__FILE__).parent_path() / "dosbox_keyboard.sh").string() +
                  "\" \"" + home.string() + "\" " + asUser() + " </dev/null"
            : "cd \"" + home.string() + "\" && HOME=\"" + home.string() +
                  "\" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 120 " + asUser() +
                  "dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  // The number is system's wait status, not a plain exit code: on Linux, timeout's 124 after the
  // 120 seconds run out shows as 31744 (124 * 256).
  return "DOSBox ended with " + std::to_string(status) + ": " +
         (fs::exists(home / "dosbox.log") ? readFile(home / "dosbox.log") : "");
}

// A program that sets the video BIOS's mode 7 and ends: mov ax, 7; int
// 10h; mov ax, 4C00h; int 21h.
constexpr char kMonochromeMode[] = "\xB8\x07\x00\xCD\x10\xB8\x00\x4C\xCD\x21";

}  // namespace

// Low byte first, whatever the host's byte order: 0xFFFE is written as FE FF.
void writeWords(const fs::path& path, const std::vector<std::uint16_t>& words) {
  std::string bytes;
  for (std::uint16_t word : words) {
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>(word >> 8);
  }
  writeFile(path, bytes);
}

// RESULT.TXT starts with three characters of exit code and one separator, then "same" if the
// vectors are back; the "clock " and "free " fields are searched for by label. Whatever is absent
// keeps its DosRun default, so an exitCode of -1 means no result was recorded.
DosRun runkeysResults(const fs::path& folder) {
  DosRun run;
  if (!fs::exists(folder / "RESULT.TXT")) return run;
  const std::string result = readFile(folder / "RESULT.TXT");
  if (result.size() < 4) return run;  // the run never got to say how it ended
  run.exitCode = std::atoi(result.substr(0, 3).c_str());
  run.vectorsBack = result.substr(4).starts_with("same\r\n");
  if (std::size_t clock = result.find("clock "); clock != std::string::npos)
    run.clockReads = std::atoi(result.substr(clock + 6, 5).c_str());
  // The field counts 16-byte paragraphs: "free 36000" gives 576000 bytes.
  if (std::size_t free = result.find("free "); free != std::string::npos)
    run.freeBytes = std::atol(result.substr(free + 5, 5).c_str()) * 16;
  const std::string screens = readFile(folder / "SCREENS.BIN");
  // Each record is 4000 bytes of cells, then a 0-based column and row, made 1-based here. A file
  // of 8004 bytes gives two screens, and an incomplete last record is dropped. The unsigned cast
  // keeps bytes above 127 from turning negative.
  for (std::size_t at = 0; at + 4002 <= screens.size(); at += 4002)
    run.screens.push_back({screens.substr(at, 4000),
                           static_cast<unsigned char>(screens[at + 4000]) + 1,
                           static_cast<unsigned char>(screens[at + 4001]) + 1});
  if (fs::exists(folder / "OUT.TXT")) run.output = readFile(folder / "OUT.TXT");
  if (fs::exists(folder / "MEMORY.BIN")) run.memory = readFile(folder / "MEMORY.BIN");
  return run;
}

std::string runDosBoxLines(const fs::path& c, const std::vector<std::string>& lines) {
  TempDir dir;
  // The runner may be another user, who has to pass through this folder to reach what is inside.
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
  const fs::path home = dir / "home";
  fs::create_directories(home);
  giveToRunner(c);
  std::string autoexec = "mount c \"" + c.string() + "\"\nc:\n";
  for (const std::string& line : lines) autoexec += line + "\n";
  // The closing exit makes DOSBox end once the lines have run, rather than wait at the prompt
  // until the timeout.
  writeFile(home / "dosbox.conf", configFor("svga_s3", autoexec + "exit\n"));
  return launch(home, false);
}

DosRun runInDosBox(const fs::path& program, const fs::path& runkeys,
                   const std::vector<std::uint16_t>& words, const Drive& drive) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
  const fs::path c = dir / "c";
  const fs::path home = dir / "home";
  fs::create_directories(c);
  fs::create_directories(home);
  fs::copy_file(program, c / "CALLWRIT.EXE");
  fs::copy_file(runkeys, c / "RUNKEYS.COM");
  if (!words.empty()) writeWords(c / "KEYS.BIN", words);
  // The length is given because the code contains zero bytes; as a C string it would stop after
  // two.
  if (drive.monochromeMode) writeFile(c / "MODE7.COM", std::string(kMonochromeMode, 10));
  const fs::path floppy = dir / "floppy.img";
  if (drive.floppyKb > 0) {
    makeFloppy(floppy, drive, home);
  } else if (!drive.oldScript.empty()) {
    writeFile(c / "WILDCAT.SCR", drive.oldScript);
    giveOldScriptTime(c / "WILDCAT.SCR");
  }
  if (drive.folderInTheWay) fs::create_directory(c / "WILDCAT.SCR");
  giveToRunner(c);
  giveToRunner(home);
  const fs::path d = dir / "d";
  // The host path whose mode `readOnly` changes: for a floppy it is the whole image, not the
  // script inside it.
  const fs::path written = drive.floppyKb > 0                    ? floppy
                           : drive.cdrom || drive.readOnlyFolder ? d / "WILDCAT.SCR"
                                                                 : c / "WILDCAT.SCR";
  if (drive.floppyKb > 0) giveToRunner(floppy);
  // Comes after the files are made, and fs::permissions throws on a missing path, so on C:
  // `readOnly` needs an old script or the folder in the way.
  if (drive.readOnly)
    fs::permissions(written, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);

  std::string mount = "mount c \"" + c.string() + "\"";
  if (!drive.size.empty()) mount += " -size " + drive.size;
  if (drive.floppyKb > 0) mount += "\nimgmount a \"" + floppy.string() + "\" -t floppy";
  if (drive.cdrom) {
    fs::create_directories(d);
    mount += "\nmount d \"" + d.string() + "\" -t cdrom";
  }
  if (drive.readOnlyFolder) {
    fs::create_directories(d);
    giveToRunner(d);
    // Read and execute stay so that the folder can be entered and listed; no one gets a write bit,
    // not even the owner.
    fs::permissions(d,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    mount += "\nmount d \"" + d.string() + "\"";
  }
  std::string before = drive.version.empty() ? "" : "ver set " + drive.version + "\n";
  if (drive.monochromeMode) before += "MODE7.COM\n";
  if (drive.loadfixKb > 0) before += "loadfix -" + std::to_string(drive.loadfixKb) + "\n";
  const char* on = drive.floppyKb > 0 ? " A:" : drive.cdrom || drive.readOnlyFolder ? " D:" : "";
  const std::string name = drive.floppyKb > 0 || drive.cdrom || drive.readOnlyFolder
                               ? "C:\\CALLWRIT.EXE"
                               : "CALLWRIT.EXE";
  const std::string arguments = drive.arguments.empty() ? "" : " " + drive.arguments;
  // For a floppy, the run line is "RUNKEYS.COM C:\CALLWRIT.EXE A: > OUT.TXT". C: is current at
  // that point, so OUT.TXT lands where runkeysResults looks for it.
  writeFile(home / "dosbox.conf",
            configFor(drive.machine, mount + "\nc:\n" + before + "RUNKEYS.COM " + name + on +
                                         arguments + " > OUT.TXT\nexit\n"));

  // No key words means no KEYS.BIN was written and the keyboard is typed through X instead.
  const std::string log = launch(home, words.empty());
  DosRun run = runkeysResults(c);
  run.log = log;
  if (drive.floppyKb > 0) {
    // Named apart from the WILDCAT.SCR that makeFloppy may have left in this folder, so an old
    // copy can't pass for the result. If mcopy fails, `script` stays unset.
    const fs::path out = home / "WILDCAT.OUT";
    if (std::system(
            mtools("mcopy -n -m -i '" + floppy.string() + "' ::WILDCAT.SCR '" + out.string() + "'")
                .c_str()) == 0) {
      run.script = readFile(out);
      run.scriptTime = modificationTime(out);
    }
  } else if (fs::is_regular_file(written)) {
    run.script = readFile(written);
    run.scriptTime = modificationTime(written);
  }
  return run;
}

}  // namespace callwright::testing
