// What writing WILDCAT.SCR does to what the name stands for: links, owners,
// permissions, folders the user may not change, a small disk and FAT. One
// table, run through the real binary and, where no other user or limit is
// needed, through the writer itself; each row gives what every name holds
// afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "errors/run_error.hpp"
#include "file/file.hpp"
#include "script/script_writer.hpp"
#include "support/access_list.hpp"
#include "support/capability.hpp"
#include "support/disk.hpp"
#include "support/kernel_setting.hpp"
#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

constexpr uid_t kNobody = 65534;
const std::string kOld = "OLD SCRIPT\r\n";

// The owner may read and write, root may read, the group and others nothing.
const std::string kAccessList =
    accessList({{0x01, 6}, {0x02, 4, 0}, {0x04, 0}, {0x10, 4}, {0x20, 0}});

// Another user, where the test may make files in another user's name:
// the one who prepares the shared folder.
constexpr uid_t kOther = 65533;

// What one name must be afterwards.
struct After {
  std::string name;  // relative to the work folder
  // "new", "old", "-> target" for a symbolic link, "fifo" or "socket" for
  // one left as it was, "any" for a name whose content does not matter.
  std::string holds;
  int mode = -1;           // permission bits, where they matter
  int links = 1;           // hard links
  bool rootOwned = false;  // still the owner it had (root), not the user who ran
};

// What a row's preparation knows: where, and who.
struct Prepared {
  std::filesystem::path work;
  uid_t runner;  // the user the program runs as
};

struct Row {
  std::string name;
  void (*prepare)(const Prepared& setup);
  std::vector<After> after;
  int exitCode = 0;
  std::string message = {};  // the run-time error message, if any
  std::string words = {};    // what the sentence on standard error says, in part
  bool asNobody = false;     // as an unprivileged user: needs root
  bool otherUser = false;    // another user's files: needs root
  Disk::Kind disk = Disk::kNone;
  std::optional<rlim_t> fileSizeLimit = {};
  bool longAnswers = false;                  // a script longer than one 4096-byte page
  std::vector<std::string> folders = {"."};  // where no other name may appear
  bool fifoReader = false;                   // someone reads WILDCAT.SCR, a FIFO, meanwhile
  bool stdoutOnAPipe = false;
  std::string protectedSymlinks = {};  // the kernel's setting for the row, if any
  bool writerToo = true;               // also through the writer in this process
  bool binaryToo = true;     // through the binary (whose process number is not known ahead)
  bool accessLists = false;  // reads and writes access lists: Linux's extended attributes
};

void nothing(const Prepared&) {}
void ownFile(const Prepared& setup) {
  writeFile(setup.work / "WILDCAT.SCR", kOld);
  ::chmod((setup.work / "WILDCAT.SCR").c_str(), 0644);
}
void linkToScript(const Prepared& setup) {
  std::filesystem::create_directory(setup.work / "scripts");
  writeFile(setup.work / "scripts/MAPLE.SCR", kOld);
  ::chmod((setup.work / "scripts/MAPLE.SCR").c_str(), 0640);
  std::filesystem::create_symlink("scripts/MAPLE.SCR", setup.work / "WILDCAT.SCR");
}
void chainOfLinks(const Prepared& setup) {
  linkToScript(setup);
  std::filesystem::remove(setup.work / "WILDCAT.SCR");
  std::filesystem::create_symlink("scripts/MAPLE.SCR", setup.work / "a.lnk");
  std::filesystem::create_symlink("a.lnk", setup.work / "WILDCAT.SCR");
}
void linkToNothing(const Prepared& setup) {
  std::filesystem::create_directory(setup.work / "scripts");
  std::filesystem::create_symlink("scripts/MAPLE.SCR", setup.work / "WILDCAT.SCR");
}
void hardLinked(const Prepared& setup) {
  writeFile(setup.work / "WILDCAT.SCR", kOld);
  std::filesystem::create_hard_link(setup.work / "WILDCAT.SCR", setup.work / "OTHER.SCR");
}
// Old scripts longer than the new one: room needs no reserving, and the
// write itself is where a failing disk shows.
void privateFile(const Prepared& setup) {
  writeFile(setup.work / "WILDCAT.SCR", kOld);
  ::chmod((setup.work / "WILDCAT.SCR").c_str(), 0600);
}
void longOwnFile(const Prepared& setup) {
  writeFile(setup.work / "WILDCAT.SCR", std::string(5000, 'o'));
  ::chmod((setup.work / "WILDCAT.SCR").c_str(), 0644);
}
void longOldScriptWithTwoNames(const Prepared& setup) {
  longOwnFile(setup);
  std::filesystem::create_hard_link(setup.work / "WILDCAT.SCR", setup.work / "OTHER.SCR");
}
void ownFileInReadOnlyFolder(const Prepared& setup) {
  writeFile(setup.work / "WILDCAT.SCR", kOld);
  ::chown((setup.work / "WILDCAT.SCR").c_str(), setup.runner, static_cast<gid_t>(-1));
  ::chmod((setup.work / "WILDCAT.SCR").c_str(), 0644);
  ::chmod(setup.work.c_str(), 0555);
}
void foreignFileInReadOnlyFolder(const Prepared& setup) {
  writeFile(setup.work / "WILDCAT.SCR", kOld);
  ::chmod((setup.work / "WILDCAT.SCR").c_str(), 0666);
  ::chmod(setup.work.c_str(), 0555);
}
void bigOldScript(const Prepared& setup) {
  writeFile(setup.work / "WILDCAT.SCR", std::string(8000, 'o'));
}

// A work folder that others may write to, with a file of the user's in
// home/ that another user would like to read.
void othersMayWriteTheFolder(const Prepared& setup, mode_t folderMode, const char* file,
                             mode_t fileMode) {
  ::chmod(setup.work.c_str(), folderMode);
  std::filesystem::create_directory(setup.work / "home");
  writeFile(setup.work / "home" / file, kOld);
  ::chmod((setup.work / "home" / file).c_str(), fileMode);
}
// A folder like /tmp: anyone may add names, each may remove only their own.
void sharedFolder(const Prepared& setup) {
  othersMayWriteTheFolder(setup, 01777, "notes.txt", 0640);
}
void othersLinkInSharedFolder(const Prepared& setup) {
  sharedFolder(setup);
  std::filesystem::create_symlink("home/notes.txt", setup.work / "WILDCAT.SCR");
  ::lchown((setup.work / "WILDCAT.SCR").c_str(), kOther, kOther);
}
void ownLinkInSharedFolder(const Prepared& setup) {
  sharedFolder(setup);
  std::filesystem::create_symlink("home/notes.txt", setup.work / "WILDCAT.SCR");
}
void othersFileInSharedFolder(const Prepared& setup) {
  sharedFolder(setup);
  writeFile(setup.work / "WILDCAT.SCR", kOld);
  ::chown((setup.work / "WILDCAT.SCR").c_str(), kOther, kOther);
  ::chmod((setup.work / "WILDCAT.SCR").c_str(), 0666);
}
void ownFileInSharedFolder(const Prepared& setup) {
  sharedFolder(setup);
  ownFile(setup);
}
void hardLinkInSharedFolder(const Prepared& setup) {
  sharedFolder(setup);
  std::filesystem::create_hard_link(setup.work / "home/notes.txt", setup.work / "WILDCAT.SCR");
}
void hardLinkToOthersFileInSharedFolder(const Prepared& setup) {
  hardLinkInSharedFolder(setup);
  ::chown((setup.work / "home/notes.txt").c_str(), kOther, kOther);
}
void fifo(const Prepared& setup) {
  ::mkfifo((setup.work / "WILDCAT.SCR").c_str(), 0666);
}
void socketFile(const Prepared& setup) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (setup.work / "WILDCAT.SCR").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}
void linkToDevNull(const Prepared& setup) {
  std::filesystem::create_symlink("/dev/null", setup.work / "WILDCAT.SCR");
}
void linkToTty(const Prepared& setup) {
  std::filesystem::create_symlink("/dev/tty", setup.work / "WILDCAT.SCR");
}
void linkToStdout(const Prepared& setup) {
  std::filesystem::create_symlink("/dev/stdout", setup.work / "WILDCAT.SCR");
}

// Names like those of a killed run's copy, that are not one: another
// user's, and one whose process still runs (this test's).
void copiesNotOurs(const Prepared& setup) {
  ownFile(setup);
  writeFile(setup.work / ".WILDCAT.SCR.999999999.00000000000000ab", "TURNON      8_BIT\r\nTHEIRS");
  ::chown((setup.work / ".WILDCAT.SCR.999999999.00000000000000ab").c_str(), kOther, kOther);
  writeFile(setup.work / (".WILDCAT.SCR." + std::to_string(::getpid()) + ".0123456789abcdef"),
            "TURNON      8_BIT\r\nLIVE");
}
// A copy that a killed run left: the program's own naming, with its random
// part, beginning with the script's first line.
const std::string kStaleCopy = ".WILDCAT.SCR.999999999.0123456789abcdef";
const std::string kFirstLine = "TURNON      8_BIT\r\n";
void staleCopy(const Prepared& setup) {
  ownFile(setup);
  writeFile(setup.work / kStaleCopy, kFirstLine + "SECRET");
}
// Names like a killed run's copy that it could not have left: another
// naming, another first line, a second name; and, where the script goes
// into notes through a link, the user's notes of the same shape.
void copyLookAlikes(const Prepared& setup) {
  std::filesystem::create_symlink("notes", setup.work / "WILDCAT.SCR");
  writeFile(setup.work / "notes", kOld);
  writeFile(setup.work / ".notes.20240101.txt", "MY NOTES");
  writeFile(setup.work / ".notes.999999999.0123456789abcdef", "MY NOTES");
  writeFile(setup.work / ".notes.999999999.0", kFirstLine);
  writeFile(setup.work / ".notes.2024.bak", kFirstLine);
  writeFile(setup.work / ".notes.999999999.fedcba9876543210", kFirstLine);
  std::filesystem::create_hard_link(setup.work / ".notes.999999999.fedcba9876543210",
                                    setup.work / "kept");
}
// Every name the copy might once have had, taken beforehand.
void plantedNames(const Prepared& setup) {
  sharedFolder(setup);
  for (int n = 0; n < 100; ++n)
    writeFile(setup.work / (".WILDCAT.SCR." + std::to_string(::getpid()) + "." + std::to_string(n)),
              "PLANTED");
}

// A folder that the group may write, not sticky, like a project's.
void groupFolder(const Prepared& setup) {
  othersMayWriteTheFolder(setup, 02775, ".profile", 0644);
}
void othersLinkInGroupFolder(const Prepared& setup) {
  groupFolder(setup);
  std::filesystem::create_symlink("home/.profile", setup.work / "WILDCAT.SCR");
  ::lchown((setup.work / "WILDCAT.SCR").c_str(), kOther, kOther);
}
void hardLinkInGroupFolder(const Prepared& setup) {
  groupFolder(setup);
  std::filesystem::create_hard_link(setup.work / "home/.profile", setup.work / "WILDCAT.SCR");
}
// The user's own link and file, where another user may have renamed them
// onto the name.
void ownLinkInGroupFolder(const Prepared& setup) {
  groupFolder(setup);
  std::filesystem::create_symlink("home/.profile", setup.work / "WILDCAT.SCR");
}
void ownFileInGroupFolder(const Prepared& setup) {
  groupFolder(setup);
  ownFile(setup);
}
// A second name for the user's own link, as another user can make one
// where the kernel does not stop them.
void ownLinkWithSecondName(const Prepared& setup) {
  sharedFolder(setup);
  std::filesystem::create_symlink("home/notes.txt", setup.work / "p");
  ASSERT_EQ(::linkat(AT_FDCWD, (setup.work / "p").c_str(), AT_FDCWD,
                     (setup.work / "WILDCAT.SCR").c_str(), 0),
            0)
      << std::strerror(errno);
}
// The user's own link into a folder another user made, and a link of
// theirs there.
void ownLinkIntoOthersFolder(const Prepared& setup) {
  groupFolder(setup);
  std::filesystem::create_directory(setup.work / "x");
  std::filesystem::create_symlink("../home/.profile", setup.work / "x/WILDCAT.SCR");
  ::lchown((setup.work / "x/WILDCAT.SCR").c_str(), kOther, kOther);
  ::chown((setup.work / "x").c_str(), kOther, kOther);
  std::filesystem::create_symlink("x/WILDCAT.SCR", setup.work / "WILDCAT.SCR");
}
// The user's own link, through a folder that is another user's link.
void othersFolderLinkOnTheWay(const Prepared& setup) {
  groupFolder(setup);
  std::filesystem::create_symlink("home", setup.work / "d");
  ::lchown((setup.work / "d").c_str(), kOther, kOther);
  std::filesystem::create_symlink("d/.profile", setup.work / "WILDCAT.SCR");
}
// A private folder whose access list lets one other user write.
void hardLinkInAclWritableFolder(const Prepared& setup) {
  othersMayWriteTheFolder(setup, 0755, ".profile", 0644);
  std::filesystem::create_hard_link(setup.work / "home/.profile", setup.work / "WILDCAT.SCR");
  std::string list = accessList({{0x01, 7}, {0x02, 7, kOther}, {0x04, 5}, {0x10, 7}, {0x20, 5}});
  ASSERT_EQ(::setxattr(setup.work.c_str(), "system.posix_acl_access", list.data(), list.size(), 0),
            0)
      << std::strerror(errno);
}
// A folder whose default access list gives another user every new file.
void folderDefaultAcl(const Prepared& setup) {
  std::string list = accessList({{0x01, 6}, {0x02, 6, kOther}, {0x04, 0}, {0x10, 6}, {0x20, 0}});
  ASSERT_EQ(::setxattr(setup.work.c_str(), "system.posix_acl_default", list.data(), list.size(), 0),
            0)
      << std::strerror(errno);
}
void privateScriptInDefaultAclFolder(const Prepared& setup) {
  folderDefaultAcl(setup);
  writeFile(setup.work / "WILDCAT.SCR", kOld);
  ::chmod((setup.work / "WILDCAT.SCR").c_str(), 0640);
}

// An old script that nobody in its group may read, but for one user the
// access list names, with an attribute of the user's own.
void fileWithAccessList(const Prepared& setup) {
  ownFile(setup);
  std::string path = (setup.work / "WILDCAT.SCR").string();
  ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", kAccessList.data(),
                       kAccessList.size(), 0),
            0)
      << std::strerror(errno);
  ASSERT_EQ(::setxattr(path.c_str(), "user.note", "mine", 4, 0), 0) << std::strerror(errno);
}

std::vector<Row> rows() {
  const std::string full = "Runtime error 101 at 0001:0061.\r\n";
  const std::string denied = "Runtime error 005 at 0001:0042.\r\n";
  const std::vector<std::string> both = {".", "scripts"};
  const std::vector<std::string> shared = {".", "home"};
  const std::vector<std::string> group = {".", "home"};
  std::vector<After> planted = {{"WILDCAT.SCR", "new", 0600}, {"home/notes.txt", "old", 0640}};
  for (int n = 0; n < 100; ++n)
    planted.push_back(
        {".WILDCAT.SCR." + std::to_string(::getpid()) + "." + std::to_string(n), "any"});
  return {
      {.name = "a new file", .prepare = nothing, .after = {{"WILDCAT.SCR", "new", 0600}}},
      {.name = "the user's own file keeps its permissions",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "new", 0644}}},
      {.name = "an old script longer than the new one is replaced whole",
       .prepare = longOwnFile,
       .after = {{"WILDCAT.SCR", "new", 0644}}},
      {.name = "a symbolic link",
       .prepare = linkToScript,
       .after = {{"WILDCAT.SCR", "-> scripts/MAPLE.SCR"}, {"scripts/MAPLE.SCR", "new", 0640}},
       .folders = both},
      {.name = "a chain of two links",
       .prepare = chainOfLinks,
       .after = {{"WILDCAT.SCR", "-> a.lnk"},
                 {"a.lnk", "-> scripts/MAPLE.SCR"},
                 {"scripts/MAPLE.SCR", "new", 0640}},
       .folders = both},
      {.name = "a link to nothing yet",
       .prepare = linkToNothing,
       .after = {{"WILDCAT.SCR", "-> scripts/MAPLE.SCR"}, {"scripts/MAPLE.SCR", "new", 0600}},
       .folders = both},
      {.name = "a file with a second name",
       .prepare = hardLinked,
       .after = {{"WILDCAT.SCR", "new", -1, 2}, {"OTHER.SCR", "new", -1, 2}}},
      {.name = "the user's own file in a folder the user may not change",
       .prepare = ownFileInReadOnlyFolder,
       .after = {{"WILDCAT.SCR", "new", 0644}},
       .asNobody = true,
       .writerToo = false},
      {.name = "the access list and attributes of the old script",
       .prepare = fileWithAccessList,
       .after = {{"WILDCAT.SCR", "new", 0640}},
       .accessLists = true},
      {.name = "a disk with room for one copy only",
       .prepare = bigOldScript,
       .after = {{"WILDCAT.SCR", "new"}},
       .disk = Disk::kSmallTmpfs},
      {.name = "a FAT file system",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "new"}},
       .disk = Disk::kFat},
      {.name = "a copy a killed run left is removed",
       .prepare = staleCopy,
       .after = {{"WILDCAT.SCR", "new", 0644}}},
      {.name = "what only looks like a killed run's copy stays, the user's notes among it",
       .prepare = copyLookAlikes,
       .after = {{"WILDCAT.SCR", "-> notes"},
                 {"notes", "new"},
                 {".notes.20240101.txt", "any"},
                 {".notes.999999999.0123456789abcdef", "any"},
                 {".notes.999999999.0", "any"},
                 {".notes.2024.bak", "any"},
                 {".notes.999999999.fedcba9876543210", "any", -1, 2},
                 {"kept", "any", -1, 2}}},
      {.name = "every name a copy once had, planted beforehand in a shared folder",
       .prepare = plantedNames,
       .after = planted,
       .folders = shared,
       .binaryToo = false},
      // Access: what the folder would give a new file is not given.
      {.name = "a folder's default access list, over a private script",
       .prepare = privateScriptInDefaultAclFolder,
       .after = {{"WILDCAT.SCR", "new", 0640}}},
      {.name = "a folder's default access list, for a new script",
       .prepare = folderDefaultAcl,
       .after = {{"WILDCAT.SCR", "new", 0600}},
       .accessLists = true},
      // Links and second names that another user controls, in any folder.
      {.name = "another user's link in a group folder",
       .prepare = othersLinkInGroupFolder,
       .after = {{"WILDCAT.SCR", "-> home/.profile"}, {"home/.profile", "old", 0644}},
       .exitCode = 5,
       .message = denied,
       .words = "a link that another user made",
       .otherUser = true,
       .folders = group},
      {.name = "the user's own link into another user's folder, to their link",
       .prepare = ownLinkIntoOthersFolder,
       .after = {{"WILDCAT.SCR", "-> x/WILDCAT.SCR"}, {"home/.profile", "old", 0644}},
       .exitCode = 5,
       .message = denied,
       .words = "a link in a folder where others may rename or replace it",
       .otherUser = true,
       .folders = group},
      {.name = "another user's link as a folder on the way, the kernel not checking",
       .prepare = othersFolderLinkOnTheWay,
       .after = {{"WILDCAT.SCR", "-> d/.profile"},
                 {"d", "-> home"},
                 {"home/.profile", "old", 0644}},
       .exitCode = 5,
       .message = denied,
       .words = "a link in a folder where others may rename or replace it",
       .otherUser = true,
       .folders = group,
       .protectedSymlinks = "0"},
      {.name = "the user's own link in a group folder, which anyone there may have renamed",
       .prepare = ownLinkInGroupFolder,
       .after = {{"WILDCAT.SCR", "-> home/.profile"}, {"home/.profile", "old", 0644}},
       .exitCode = 5,
       .message = denied,
       .words = "a link in a folder where others may rename or replace it",
       .folders = group},
      {.name = "the user's own readable file in a group folder gives a script for the user alone",
       .prepare = ownFileInGroupFolder,
       .after = {{"WILDCAT.SCR", "new", 0600}, {"home/.profile", "old", 0644}},
       .folders = group},
      {.name = "a second name of the user's own link in a shared folder",
       .prepare = ownLinkWithSecondName,
       .after = {{"WILDCAT.SCR", "-> home/notes.txt", -1, 2},
                 {"p", "-> home/notes.txt", -1, 2},
                 {"home/notes.txt", "old", 0640}},
       .exitCode = 5,
       .message = denied,
       .words = "a link with a second name",
       .folders = shared},
      {.name = "a second name in a group folder",
       .prepare = hardLinkInGroupFolder,
       .after = {{"WILDCAT.SCR", "old", 0644, 2}, {"home/.profile", "old", 0644, 2}},
       .exitCode = 5,
       .message = denied,
       .words = "a second name",
       .folders = group},
      {.name = "a second name in a folder whose access list lets another user write",
       .prepare = hardLinkInAclWritableFolder,
       .after = {{"WILDCAT.SCR", "old", 0644, 2}, {"home/.profile", "old", 0644, 2}},
       .exitCode = 5,
       .message = denied,
       .words = "a second name",
       .folders = group},
      {.name = "what only looks like a killed run's copy stays",
       .prepare = copiesNotOurs,
       .after = {{"WILDCAT.SCR", "new", 0644},
                 {".WILDCAT.SCR.999999999.00000000000000ab", "any"},
                 {".WILDCAT.SCR." + std::to_string(::getpid()) + ".0123456789abcdef", "any"}},
       .otherUser = true},
      // A shared folder: only what is the user's own, under one name.
      {.name = "the user's own file in a shared folder",
       .prepare = ownFileInSharedFolder,
       .after = {{"WILDCAT.SCR", "new", 0644}, {"home/notes.txt", "old", 0640}},
       .folders = shared},
      {.name = "the user's own link in a shared folder",
       .prepare = ownLinkInSharedFolder,
       .after = {{"WILDCAT.SCR", "-> home/notes.txt"}, {"home/notes.txt", "new", 0640}},
       .folders = shared},
      {.name = "another user's link in a shared folder, the kernel not checking",
       .prepare = othersLinkInSharedFolder,
       .after = {{"WILDCAT.SCR", "-> home/notes.txt"}, {"home/notes.txt", "old", 0640}},
       .exitCode = 5,
       .message = denied,
       .words = "a link that another user made",
       .otherUser = true,
       .folders = shared,
       .protectedSymlinks = "0"},
      {.name = "another user's link in a shared folder, the kernel checking",
       .prepare = othersLinkInSharedFolder,
       .after = {{"WILDCAT.SCR", "-> home/notes.txt"}, {"home/notes.txt", "old", 0640}},
       .exitCode = 5,
       .message = denied,
       .words = "a link that another user made",
       .otherUser = true,
       .folders = shared,
       .protectedSymlinks = "1"},
      {.name = "another user's writable file in a shared folder",
       .prepare = othersFileInSharedFolder,
       .after = {{"WILDCAT.SCR", "old", 0666}, {"home/notes.txt", "old", 0640}},
       .exitCode = 5,
       .message = denied,
       .words = "a file that another user owns",
       .otherUser = true,
       .folders = shared},
      {.name = "a second name of the user's own file in a shared folder",
       .prepare = hardLinkInSharedFolder,
       .after = {{"WILDCAT.SCR", "old", 0640, 2}, {"home/notes.txt", "old", 0640, 2}},
       .exitCode = 5,
       .message = denied,
       .words = "a second name",
       .folders = shared},
      {.name = "a second name of another user's file in a shared folder",
       .prepare = hardLinkToOthersFileInSharedFolder,
       .after = {{"WILDCAT.SCR", "old", 0640, 2}, {"home/notes.txt", "old", 0640, 2}},
       .exitCode = 5,
       .message = denied,
       .words = "a file that another user owns",
       .otherUser = true,
       .folders = shared},
      {.name = "another user's writable file in a folder the user may not change",
       .prepare = foreignFileInReadOnlyFolder,
       .after = {{"WILDCAT.SCR", "old", 0666, 1, true}},
       .exitCode = 5,
       .message = denied,
       .words = "a file that another user owns",
       .asNobody = true},
      // Nothing but a regular file may be handed the script.
      {.name = "a FIFO that nobody reads",
       .prepare = fifo,
       .after = {{"WILDCAT.SCR", "fifo"}},
       .exitCode = 5,
       .message = denied,
       .words = "not a regular file"},
      {.name = "a FIFO that someone reads",
       .prepare = fifo,
       .after = {{"WILDCAT.SCR", "fifo"}},
       .exitCode = 5,
       .message = denied,
       .words = "not a regular file",
       .fifoReader = true},
      {.name = "a socket",
       .prepare = socketFile,
       .after = {{"WILDCAT.SCR", "socket"}},
       .exitCode = 5,
       .message = denied,
       .words = "not a regular file"},
      {.name = "a link to /dev/null",
       .prepare = linkToDevNull,
       .after = {{"WILDCAT.SCR", "-> /dev/null"}},
       .exitCode = 5,
       .message = denied,
       .words = "not a regular file"},
      {.name = "a link to the terminal",
       .prepare = linkToTty,
       .after = {{"WILDCAT.SCR", "-> /dev/tty"}},
       .exitCode = 5,
       .message = denied,
       .words = "not a regular file",
       .writerToo = false},
      {.name = "a link to standard output, a pipe",
       .prepare = linkToStdout,
       .after = {{"WILDCAT.SCR", "-> /dev/stdout"}},
       .exitCode = 5,
       .message = denied,
       .words = "not a regular file",
       .stdoutOnAPipe = true,
       .writerToo = false},
      // Failures: the old script stays exactly as it was.
      {.name = "a file-size limit, replacing by rename",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "old", 0644}},
       .exitCode = 101,
       .message = full,
       .words = "file too large",
       .fileSizeLimit = 1000,
       .writerToo = false},
      {.name = "a file-size limit, writing in place",
       .prepare = hardLinked,
       .after = {{"WILDCAT.SCR", "old", -1, 2}, {"OTHER.SCR", "old", -1, 2}},
       .exitCode = 101,
       .message = full,
       .words = "file too large",
       .fileSizeLimit = 1000,
       .writerToo = false},
      {.name = "a full disk, replacing by rename",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "old", 0644}},
       .exitCode = 101,
       .message = full,
       .words = "no space left on device",
       .disk = Disk::kTinyTmpfs,
       .longAnswers = true},
      {.name = "a full disk, writing in place",
       .prepare = hardLinked,
       .after = {{"WILDCAT.SCR", "old", -1, 2}, {"OTHER.SCR", "old", -1, 2}},
       .exitCode = 101,
       .message = full,
       .words = "no space left on device",
       .disk = Disk::kTinyTmpfs,
       .longAnswers = true},
      {.name = "a full ext4 disk, replacing by rename",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "old", 0644}, {"FILL", "any"}},
       .exitCode = 101,
       .message = full,
       .words = "no space left on device",
       .disk = Disk::kFullExt4},
      {.name = "a full ext4 disk, writing in place",
       .prepare = hardLinked,
       .after = {{"WILDCAT.SCR", "old", -1, 2}, {"OTHER.SCR", "old", -1, 2}, {"FILL", "any"}},
       .exitCode = 101,
       .message = full,
       .words = "no space left on device",
       .disk = Disk::kFullExt4},
      // Copy-on-write: room reserved ahead does not hold for a rewrite, so
      // the write itself fails, and the old bytes and time are put back.
      {.name = "a full btrfs disk, replacing by rename",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "old", 0644}, {"FILL", "any"}},
       .exitCode = 101,
       .message = full,
       .words = "no space left on device",
       .disk = Disk::kFullBtrfs},
      {.name = "a full btrfs disk, writing in place",
       .prepare = hardLinked,
       .after = {{"WILDCAT.SCR", "old", -1, 2}, {"OTHER.SCR", "old", -1, 2}, {"FILL", "any"}},
       .exitCode = 101,
       .message = full,
       .words = "no space left on device",
       .disk = Disk::kFullBtrfs},
      // A disk that fails writes past byte 1000 with an I/O error: the
      // first 1000 bytes of the new script were written over the old one.
      {.name = "a failing disk, replacing by rename",
       .prepare = longOwnFile,
       .after = {{"WILDCAT.SCR", "old", 0644}},
       .exitCode = 101,
       .message = "Runtime error 101 at 0001:0086.\r\n",
       .words = "input/output error",
       .disk = Disk::kFailing},
      {.name = "a failing disk, writing in place",
       .prepare = longOldScriptWithTwoNames,
       .after = {{"WILDCAT.SCR", "old", -1, 2}, {"OTHER.SCR", "old", -1, 2}},
       .exitCode = 101,
       .message = "Runtime error 101 at 0001:0086.\r\n",
       .words = "input/output error",
       .disk = Disk::kFailing},
      // A share that makes every file 0644 and takes a change of mode
      // without doing it: a first script is not left where others read it,
      // and an old private one is written in place, as private as it was.
      {.name = "a share that gives every file one mode, for a first script",
       .prepare = nothing,
       .after = {},
       .exitCode = 5,
       .message = denied,
       .words = "could not be made readable by you alone",
       .disk = Disk::kOneMode},
      {.name = "a share that gives every file one mode, over a private script",
       .prepare = privateFile,
       .after = {{"WILDCAT.SCR", "new", 0600}},
       .disk = Disk::kOneMode},
  };
}

Answers answersFor(const Row& row) {
  Answers answers;
  if (row.longAnswers) {
    // Stored as typed: capitals and digits. The script is then more than
    // one page, so it cannot fit in the old script's page on a full disk.
    for (std::string Answers::*field : {&Answers::LogonName, &Answers::BbsName, &Answers::Password,
                                        &Answers::QwkDirectory, &Answers::ReplyDirectory})
      answers.*field = std::string(120, 'N');
  }
  return answers;
}

std::string scriptFor(const Answers& answers) {
  TempDir dir;
  script::writeScript(answers, dir.path());
  return readFile(dir / "WILDCAT.SCR");
}

struct Outcome {
  int exitCode;
  std::string message;   // on standard output
  std::string sentence;  // on standard error
};

Outcome throughTheBinary(const Row& row, const std::filesystem::path& work,
                         const Answers& answers) {
  TempDir outputs;
  ::chmod(outputs.path().c_str(), 0777);
  LaunchOptions options{.directory = work,
                        .fileSizeLimit = row.fileSizeLimit,
                        .captureStdout = row.stdoutOnAPipe,
                        .stdoutFile = row.stdoutOnAPipe ? "" : outputs / "stdout",
                        .stderrFile = outputs / "stderr"};
  if (row.asNobody && ::geteuid() == 0) options.user = kNobody;
  PtySession session(options);
  int exitCode = completeRun(session, answers);
  std::string message = row.stdoutOnAPipe ? session.capturedStdout() : readFile(outputs / "stdout");
  return {exitCode, message, readFile(outputs / "stderr")};
}

Outcome throughTheWriter(const std::filesystem::path& work, const Answers& answers) {
  try {
    script::writeScript(answers, work);
    return {0, "", ""};
  } catch (const errors::RunEnded& end) {
    return {end.exitCode(), std::string(end.message()), std::string(end.sentence()) + "\n"};
  }
}

// The modification times of the names that must keep the old script.
// What the names that must keep the old script hold before the run: their
// bytes and modification times.
struct OldFile {
  std::string bytes;
  timespec modified;
};
std::map<std::string, OldFile> oldFiles(const Row& row, const std::filesystem::path& work) {
  std::map<std::string, OldFile> old;
  for (const After& after : row.after) {
    struct stat info {};
    if (after.holds == "old" && ::lstat((work / after.name).c_str(), &info) == 0)
      old[after.name] = {readFile(work / after.name), info.st_mtim};
  }
  return old;
}

void checkAfter(const Row& row, const std::filesystem::path& work, const std::string& script,
                const std::map<std::string, OldFile>& old) {
  std::set<std::string> expected;
  for (const After& after : row.after) {
    SCOPED_TRACE(after.name);
    std::filesystem::path path = work / after.name;
    expected.insert(after.name);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    if (after.holds == "any") continue;
    if (after.holds.starts_with("-> ")) {
      ASSERT_TRUE(S_ISLNK(info.st_mode));
      EXPECT_EQ(std::filesystem::read_symlink(path).string(), after.holds.substr(3));
      continue;
    }
    if (after.holds == "fifo" || after.holds == "socket") {
      EXPECT_TRUE(after.holds == "fifo" ? S_ISFIFO(info.st_mode) : S_ISSOCK(info.st_mode));
      continue;
    }
    ASSERT_TRUE(S_ISREG(info.st_mode));
    std::string holds = readFile(path);
    auto was = old.find(after.name);
    EXPECT_TRUE(after.holds == "new" ? holds == script
                                     : was != old.end() && holds == was->second.bytes)
        << "holds " << holds.size() << " bytes, wanted the " << after.holds << " script";
    if (after.mode >= 0) {
      EXPECT_EQ(static_cast<int>(info.st_mode & 07777), after.mode);
    }
    EXPECT_EQ(static_cast<int>(info.st_nlink), after.links);
    if (after.rootOwned && ::geteuid() == 0) {
      EXPECT_EQ(info.st_uid, 0u);
    }
    if (was != old.end()) {
      EXPECT_EQ(info.st_mtim.tv_sec, was->second.modified.tv_sec)
          << "the old script's time changed";
      EXPECT_EQ(info.st_mtim.tv_nsec, was->second.modified.tv_nsec)
          << "the old script's time changed";
    }
  }
  // No other name anywhere: no temporary file was left behind.
  for (const std::string& folder : row.folders) {
    for (const auto& entry : std::filesystem::directory_iterator(work / folder)) {
      std::string name =
          (std::filesystem::path(folder) / entry.path().filename()).lexically_normal().string();
      if (entry.is_directory() && !entry.is_symlink() && name != ".") continue;
      EXPECT_EQ(expected.count(name), 1u) << "left behind: " << name;
    }
  }
}

// An attribute's bytes, or "(none)".
std::string attribute(const std::filesystem::path& path, const char* name) {
  char value[256];
  ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(length));
}

// Rows print as their names when a test fails.
void PrintTo(const std::pair<Row, bool>& row, std::ostream* out) {
  *out << row.first.name << (row.second ? ", through the binary" : ", through the writer");
}

class ScriptTargets : public ::testing::TestWithParam<std::pair<Row, bool>> {};

TEST_P(ScriptTargets, AreWrittenAsTheirOwnerSetThemUpOrRefused) {
  const auto& [row, binary] = GetParam();
  if (row.accessLists) CALLWRIGHT_NEEDS_LINUX_EXTRAS << "access lists are extended attributes";
  if ((row.asNobody || row.otherUser) && ::geteuid() != 0)
    CALLWRIGHT_LACKS_CAPABILITY << "another user's files, or running as another user, need root";
  // Links in shared folders are refused or followed by the kernel's
  // settings too: a row that names one runs where the kernel has it.
  KernelSetting setting;
  if (!row.protectedSymlinks.empty()) {
    CALLWRIGHT_NEEDS_KERNEL_SETTING(
        setting.set("/proc/sys/fs/protected_symlinks", row.protectedSymlinks));
  }
  TempDir dir;
  Disk disk;
  std::filesystem::path work = dir / "work";
  if (std::string why = disk.mount(row.disk, work); !why.empty())
    CALLWRIGHT_LACKS_CAPABILITY << why;
  // Others must reach the work folder to run in it as nobody; otherwise it
  // is the user's own, as a home folder is.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(work.c_str(), row.asNobody ? 0777 : 0755);
  Prepared setup{work, row.asNobody ? kNobody : ::geteuid()};
  row.prepare(setup);
  disk.fail();
  Answers answers = answersFor(row);
  std::string script = scriptFor(answers);
  if (row.longAnswers) {
    ASSERT_GT(script.size(), 4096u);
  }
  std::string accessList = attribute(work / "WILDCAT.SCR", "system.posix_acl_access");
  std::string note = attribute(work / "WILDCAT.SCR", "user.note");
  auto old = oldFiles(row, work);
  int reader = -1;
  if (row.fifoReader) reader = ::open((work / "WILDCAT.SCR").c_str(), O_RDONLY | O_NONBLOCK);

  Outcome outcome = binary ? throughTheBinary(row, work, answers) : throughTheWriter(work, answers);
  EXPECT_EQ(outcome.exitCode, row.exitCode);
  EXPECT_EQ(outcome.message, row.message);
  if (row.exitCode == 0) {
    EXPECT_EQ(outcome.sentence, "");
  } else {
    // The name, then where its links led, if anywhere else.
    EXPECT_TRUE(outcome.sentence.starts_with("callwright: WILDCAT.SCR ")) << outcome.sentence;
    EXPECT_NE(outcome.sentence.find(" could not be written: "), std::string::npos)
        << outcome.sentence;
    EXPECT_NE(outcome.sentence.find(row.words), std::string::npos) << outcome.sentence;
  }
  if (reader >= 0) {
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "a byte of the script reached the FIFO's reader";
    ::close(reader);
  }
  // Nobody may read the new script who could not read the old one.
  EXPECT_EQ(attribute(work / "WILDCAT.SCR", "system.posix_acl_access"), accessList);
  EXPECT_EQ(attribute(work / "WILDCAT.SCR", "user.note"), note);
  ::chmod(work.c_str(), 0755);
  checkAfter(row, work, script, old);
}

std::vector<std::pair<Row, bool>> cases() {
  std::vector<std::pair<Row, bool>> all;
  for (const Row& row : rows()) {
    if (row.binaryToo) all.push_back({row, true});
    if (row.writerToo && !row.asNobody && !row.fileSizeLimit) all.push_back({row, false});
  }
  return all;
}

std::string caseName(const ::testing::TestParamInfo<std::pair<Row, bool>>& info) {
  std::string name = info.param.first.name + (info.param.second ? " binary" : " writer");
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptTargets, ::testing::ValuesIn(cases()), caseName);

// Killed at each step of writing: WILDCAT.SCR is the old script or the
// whole new one, and once the next run is over, no copy is left under any
// name. A signal the run handles (SIGUSR1) never tears a file, in place
// either; SIGKILL cannot be held, so writing in place is not tried with it.
TEST(ScriptKills, AtEveryStepLeaveTheOldScriptOrTheNewOne) {
  CALLWRIGHT_NEEDS_LINUX_EXTRAS << "the steps traced are those of the unnamed file";
  if (std::system("strace -f -o /dev/null -e inject=getpid:signal=USR1 true 2>/dev/null") != 0)
    CALLWRIGHT_LACKS_CAPABILITY
        << "strace cannot trace here (it is missing, or tracing is not allowed)";
  // The calls each way of writing makes, in order; each is where the
  // signal comes, once that call is reached.
  struct Path {
    const char* name;
    void (*prepare)(const Prepared&);
    std::vector<std::string> steps;
    std::vector<std::string> names;
  };
  const Path paths[] = {{"replacing by rename",
                         fileWithAccessList,
                         {"fchmod", "fsetxattr", "fallocate", "pwrite64", "fsync", "linkat",
                          "rename,renameat,renameat2"},
                         {"WILDCAT.SCR"}},
                        {"writing in place",
                         hardLinked,
                         {"fallocate", "pwrite64", "ftruncate", "fsync"},
                         {"OTHER.SCR", "WILDCAT.SCR"}}};
  for (const Path& path : paths) {
    for (const std::string signalName : {"USR1", "KILL"}) {
      if (path.prepare == hardLinked && signalName == "KILL") continue;
      for (const std::string& step : path.steps) {
        SCOPED_TRACE(std::string(path.name) + ", SIG" + signalName + " at " + step);
        TempDir dir;
        path.prepare({dir.path(), ::geteuid()});
        // A long old script: new bytes over its start would show.
        if (path.prepare == hardLinked) writeFile(dir / "WILDCAT.SCR", std::string(5100, 'o'));
        std::string old = readFile(dir / "WILDCAT.SCR");
        Answers answers;
        answers.Password = "SECRET";
        std::string script = scriptFor(answers);
        {
          LaunchOptions options{.directory = dir.path(),
                                .wrapper = {"strace", "-f", "-o", "/dev/null", "-e",
                                            "inject=" + step + ":signal=" + signalName}};
          PtySession session(options);
          EXPECT_EQ(completeRun(session, answers),
                    128 + (signalName == "KILL" ? SIGKILL : SIGUSR1));
        }
        std::string holds = readFile(dir / "WILDCAT.SCR");
        EXPECT_TRUE(holds == old || holds == script) << "holds " << holds.size() << " bytes";
        // What a kill left, the next run takes away.
        if (signalName == "KILL") {
          LaunchOptions options{.directory = dir.path()};
          PtySession session(options);
          EXPECT_EQ(completeRun(session, answers), 0);
        }
        EXPECT_EQ(dir.names(), path.names);
      }
    }
  }
}

// Each call that writes the script, interrupted once by a signal (EINTR):
// it is made again, and the run ends as if nothing had happened. The
// trace's own record shows that each call was reached and interrupted.
TEST(ScriptInterrupted, EachCallOnceAndTheRunStillWritesTheScript) {
  CALLWRIGHT_NEEDS_LINUX_EXTRAS << "the calls traced are those of the unnamed file";
  if (std::system("strace -f -o /dev/null -e inject=getpid:error=EINTR true 2>/dev/null") != 0)
    CALLWRIGHT_LACKS_CAPABILITY
        << "strace cannot trace here (it is missing, or tracing is not allowed)";
  // The program makes itself undumpable, and then only root's strace may
  // read what its calls name (a file's name, a buffer's length).
  if (::geteuid() != 0)
    CALLWRIGHT_LACKS_CAPABILITY << "strace reads the calls' arguments of this program only as root";
  struct Path {
    const char* name;
    void (*prepare)(const Prepared&);
    // A call, or "call@text": the first such call whose trace shows that
    // text (the calls every program's start-up makes too, openat,
    // newfstatat and pread64, are interrupted only once the run makes them).
    std::vector<std::string> calls;
    std::vector<std::string> names;
  };
  const Path paths[] = {
      {"a new file",
       nothing,
       {"openat@O_PATH", "newfstatat@WILDCAT.SCR+", "faccessat2", "fchmod", "fallocate", "pwrite64",
        "fsync", "linkat", "renameat2,renameat"},
       {"WILDCAT.SCR"}},
      {"replacing by rename",
       fileWithAccessList,
       {"openat@WILDCAT.SCR", "newfstatat@WILDCAT.SCR+", "flistxattr", "fgetxattr", "fsetxattr",
        "fchmod", "fallocate", "pwrite64", "fsync", "linkat", "renameat2,renameat"},
       {"WILDCAT.SCR"}},
      {"writing in place",
       hardLinked,
       {"openat@WILDCAT.SCR", "newfstatat@WILDCAT.SCR+", "pread64@, 5100, 0)", "fallocate",
        "pwrite64", "ftruncate", "fsync"},
       {"OTHER.SCR", "WILDCAT.SCR"}},
  };
  // One run, under strace with these options; its trace.
  auto traced = [](const Path& path, const std::string& options, std::string& trace) {
    TempDir dir;
    TempDir logs;
    path.prepare({dir.path(), ::geteuid()});
    if (path.prepare == hardLinked) writeFile(dir / "WILDCAT.SCR", std::string(5100, 'o'));
    Answers answers;
    std::string script = scriptFor(answers);
    {
      LaunchOptions launch{
          .directory = dir.path(),
          .wrapper = {"strace", "-f", "-o", (logs / "trace").string(), "-e", options}};
      // LeakSanitizer cannot look at a traced process when it ends.
      launch.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
      PtySession session(launch);
      EXPECT_EQ(completeRun(session, answers), 0);
    }
    trace = readFile(logs / "trace");
    EXPECT_EQ(readFile(dir / "WILDCAT.SCR"), script);
    EXPECT_EQ(dir.names(), path.names);
  };
  for (const Path& path : paths) {
    for (const std::string& entry : path.calls) {
      SCOPED_TRACE(std::string(path.name) + ", EINTR at " + entry);
      // "call@text+": that call and every other one after it, each made
      // again once interrupted, so that every later call is interrupted.
      const bool everyLater = entry.ends_with('+');
      std::string call = entry.substr(0, entry.find('@'));
      std::string when = "1";
      if (entry.find('@') != std::string::npos) {
        // Which of those calls it is, counted in a run traced for it alone.
        std::string text = entry.substr(entry.find('@') + 1);
        if (everyLater) text.pop_back();
        std::string trace;
        traced(path, "trace=" + call, trace);
        std::istringstream lines(trace);
        int number = 0;
        bool found = false;
        for (std::string line; !found && std::getline(lines, line);) {
          if (line.find(" " + call + "(") == std::string::npos) continue;
          ++number;
          found = line.find(text) != std::string::npos;
        }
        ASSERT_TRUE(found) << "no " << call << " showed " << text;
        when = std::to_string(number) + (everyLater ? "+2" : "");
      }
      std::string trace;
      traced(path, "inject=" + call + ":error=EINTR:when=" + when, trace);
      EXPECT_NE(trace.find("EINTR (Interrupted system call) (INJECTED)"), std::string::npos)
          << "the call was never reached";
    }
  }
}

// A new file has no name until it is complete, where the system allows it:
// a run killed while writing leaves no copy of the password anywhere.
TEST(ScriptNewFile, HasNoNameUntilItIsInPlace) {
  CALLWRIGHT_NEEDS_LINUX_EXTRAS << "a file with no name is Linux's O_TMPFILE";
  TempDir dir;
  int probe = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0)
    CALLWRIGHT_LACKS_CAPABILITY << "this file system makes no files without a name (O_TMPFILE)";
  ::close(probe);
  file::File file;
  ASSERT_FALSE(file.inspect(dir / "WILDCAT.SCR").failed());
  ASSERT_FALSE(file.createBeside().failed());
  ASSERT_FALSE(file.write("PASSWORD\r\n").failed());
  ASSERT_FALSE(file.flush().failed());
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
  ASSERT_FALSE(file.putInPlace().failed());
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
}

// Whatever is put at the name between the check and the open, or the
// rename, is not written and not replaced: the run ends with error 5 and
// leaves no copy. A folder renamed meanwhile is still the one written in.
TEST(ScriptFileSwaps, BetweenTheCheckAndTheUseAreRefused) {
  enum When { kBeforeTheCopy, kBeforeWritingInPlace, kBeforeTheRename };
  struct Swap {
    const char* name;
    bool oldScript;  // a WILDCAT.SCR stands there at the check
    When when;
    void (*swap)(const std::filesystem::path& work);
    std::map<std::string, std::string> after;  // name: what it holds
    bool refused = true;
  };
  auto another = [](const std::filesystem::path& work) {
    std::filesystem::remove(work / "WILDCAT.SCR");
    writeFile(work / "WILDCAT.SCR", "ANOTHER\r\n");
  };
  auto aLink = [](const std::filesystem::path& work) {
    std::filesystem::remove(work / "WILDCAT.SCR");
    std::filesystem::create_symlink("notes.txt", work / "WILDCAT.SCR");
  };
  const Swap swaps[] = {
      {"another file, before the copy",
       true,
       kBeforeTheCopy,
       another,
       {{"WILDCAT.SCR", "ANOTHER\r\n"}, {"notes.txt", "NOTES\r\n"}}},
      {"a link, before writing in place",
       true,
       kBeforeWritingInPlace,
       aLink,
       {{"WILDCAT.SCR", "-> notes.txt"}, {"notes.txt", "NOTES\r\n"}}},
      {"another file, before the rename",
       true,
       kBeforeTheRename,
       another,
       {{"WILDCAT.SCR", "ANOTHER\r\n"}, {"notes.txt", "NOTES\r\n"}}},
      {"a file where there was none, before the rename",
       false,
       kBeforeTheRename,
       [](const std::filesystem::path& work) { writeFile(work / "WILDCAT.SCR", "ANOTHER\r\n"); },
       {{"WILDCAT.SCR", "ANOTHER\r\n"}, {"notes.txt", "NOTES\r\n"}}},
      {"a link, before the rename",
       true,
       kBeforeTheRename,
       aLink,
       {{"WILDCAT.SCR", "-> notes.txt"}, {"notes.txt", "NOTES\r\n"}}},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.name);
    TempDir dir;
    writeFile(dir / "notes.txt", "NOTES\r\n");
    if (swap.oldScript) writeFile(dir / "WILDCAT.SCR", kOld);
    file::File file;
    ASSERT_FALSE(file.inspect(dir / "WILDCAT.SCR").failed());
    file::Result result;
    if (swap.when == kBeforeTheCopy) swap.swap(dir.path());
    result = swap.when == kBeforeWritingInPlace ? (swap.swap(dir.path()), file.openInPlace())
                                                : file.createBeside();
    if (!result.failed()) result = file.write("PASSWORD\r\n");
    if (!result.failed()) result = file.flush();
    if (!result.failed() && swap.when == kBeforeTheRename) swap.swap(dir.path());
    if (!result.failed()) result = file.putInPlace();
    file.discard();
    EXPECT_EQ(result.number, 5) << result.words;
    EXPECT_NE(result.words.find("changed"), std::string::npos) << result.words;
    std::vector<std::string> names;
    for (const auto& [name, holds] : swap.after) {
      names.push_back(name);
      if (holds.starts_with("-> ")) {
        EXPECT_EQ(std::filesystem::read_symlink(dir / name).string(), holds.substr(3));
      } else {
        EXPECT_EQ(readFile(dir / name), holds) << name;
      }
    }
    EXPECT_EQ(dir.names(), names);
  }

  // The folder renamed, and a link to elsewhere in its place: the script
  // goes into the folder that was checked, under its new name.
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_directories(dir / "elsewhere");
  file::File file;
  ASSERT_FALSE(file.inspect(dir / "in/WILDCAT.SCR").failed());
  std::filesystem::rename(dir / "in", dir / "moved");
  std::filesystem::create_symlink("elsewhere", dir / "in");
  ASSERT_FALSE(file.createBeside().failed());
  ASSERT_FALSE(file.write("PASSWORD\r\n").failed());
  ASSERT_FALSE(file.flush().failed());
  ASSERT_FALSE(file.putInPlace().failed());
  EXPECT_EQ(readFile(dir / "moved/WILDCAT.SCR"), "PASSWORD\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

}  // namespace
}  // namespace callwright::testing
