// What writing WILDCAT.SCR does to what the name stands for: links, owners,
// permissions, folders the user may not change, a small disk and FAT. One
// table, run through the real binary and, where no other user or limit is
// needed, through the writer itself; each row gives what every name holds
// afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>

#include "console/run_error.hpp"
#include "file/file.hpp"
#include "script/script_writer.hpp"
#include "support/pty_session.hpp"
#include "support/run_helpers.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {
namespace {

constexpr uid_t kNobody = 65534;
const std::string kOld = "OLD SCRIPT\r\n";

// A file system of its own at `path` for one row, taken away afterwards.
class Disk {
 public:
  enum Kind { kNone, kSmallTmpfs, kTinyTmpfs, kFat };

  // Why the disk cannot be made here; empty when it is mounted.
  std::string mount(Kind kind, const std::filesystem::path& path) {
    path_ = path;
    std::filesystem::create_directory(path);
    if (kind == kNone) return "";
    if (::geteuid() != 0) return "mounting a file system needs root";
    if (kind == kSmallTmpfs || kind == kTinyTmpfs) {
      // Pages of 4096 bytes: two hold the old script, one the new.
      const char* size = kind == kSmallTmpfs ? "size=8k,mode=0755" : "size=4k,mode=0755";
      if (::mount("tmpfs", path.c_str(), "tmpfs", 0, size) != 0) return "tmpfs: mount failed";
      mounted_ = "umount";
      return "";
    }
    if (!std::filesystem::exists("/dev/fuse")) return "/dev/fuse is missing";
    image_ = path.string() + ".img";
    std::string make = "dd if=/dev/zero of='" + image_ + "' bs=1k count=1024 2>/dev/null && " +
                       "mkfs.fat '" + image_ + "' >/dev/null && fusefat -o rw+ '" + image_ + "' '" +
                       path.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "fusefat could not mount a FAT image";
    mounted_ = "fusermount -u";
    return "";
  }
  ~Disk() {
    if (!mounted_.empty()) [[maybe_unused]]
      int ignored = std::system((mounted_ + " '" + path_.string() + "' 2>/dev/null").c_str());
    if (!image_.empty()) std::filesystem::remove(image_);
  }

 private:
  std::filesystem::path path_;
  std::string mounted_;
  std::string image_;
};

// What one name must be afterwards.
struct After {
  std::string name;        // relative to the work folder
  std::string holds;       // "new", "old", or "-> target" for a symbolic link
  int mode = -1;           // permission bits, where they matter
  int links = 1;           // hard links
  bool rootOwned = false;  // still the owner it had (root), not the user who ran
};

struct Row {
  std::string name;
  void (*prepare)(const std::filesystem::path& work);
  std::vector<After> after;
  int exitCode = 0;
  std::string message = {};  // the run-time error message, if any
  bool asNobody = false;     // as an unprivileged user: needs root
  Disk::Kind disk = Disk::kNone;
  std::optional<rlim_t> fileSizeLimit = {};
  bool longAnswers = false;                  // a script longer than one 4096-byte page
  std::vector<std::string> folders = {"."};  // where no other name may appear
};

void nothing(const std::filesystem::path&) {}
void ownFile(const std::filesystem::path& work) {
  writeFile(work / "WILDCAT.SCR", kOld);
  ::chmod((work / "WILDCAT.SCR").c_str(), 0644);
}
void linkToScript(const std::filesystem::path& work) {
  std::filesystem::create_directory(work / "scripts");
  writeFile(work / "scripts/MAPLE.SCR", kOld);
  ::chmod((work / "scripts/MAPLE.SCR").c_str(), 0640);
  std::filesystem::create_symlink("scripts/MAPLE.SCR", work / "WILDCAT.SCR");
}
void chainOfLinks(const std::filesystem::path& work) {
  linkToScript(work);
  std::filesystem::remove(work / "WILDCAT.SCR");
  std::filesystem::create_symlink("scripts/MAPLE.SCR", work / "a.lnk");
  std::filesystem::create_symlink("a.lnk", work / "WILDCAT.SCR");
}
void linkToNothing(const std::filesystem::path& work) {
  std::filesystem::create_directory(work / "scripts");
  std::filesystem::create_symlink("scripts/MAPLE.SCR", work / "WILDCAT.SCR");
}
void hardLinked(const std::filesystem::path& work) {
  writeFile(work / "WILDCAT.SCR", kOld);
  std::filesystem::create_hard_link(work / "WILDCAT.SCR", work / "OTHER.SCR");
}
void readOnlyFolder(const std::filesystem::path& work) {
  writeFile(work / "WILDCAT.SCR", kOld);
  ::chmod((work / "WILDCAT.SCR").c_str(), 0666);
  ::chmod(work.c_str(), 0555);
}
void stickyFolder(const std::filesystem::path& work) {
  writeFile(work / "WILDCAT.SCR", kOld);
  ::chmod((work / "WILDCAT.SCR").c_str(), 0666);
  ::chmod(work.c_str(), 01777);
}
void bigOldScript(const std::filesystem::path& work) {
  writeFile(work / "WILDCAT.SCR", std::string(8000, 'o'));
}

std::vector<Row> rows() {
  const std::string full = "Runtime error 101 at 0001:0061.\r\n";
  const std::vector<std::string> both = {".", "scripts"};
  return {
      {.name = "a new file", .prepare = nothing, .after = {{"WILDCAT.SCR", "new", 0600}}},
      {.name = "the user's own file keeps its permissions",
       .prepare = ownFile,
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
      {.name = "a writable file in a folder the user may not change",
       .prepare = readOnlyFolder,
       .after = {{"WILDCAT.SCR", "new", 0666, 1, true}},
       .asNobody = true},
      {.name = "another owner's writable file in a sticky folder",
       .prepare = stickyFolder,
       .after = {{"WILDCAT.SCR", "new", 0666, 1, true}},
       .asNobody = true},
      {.name = "a disk with room for one copy only",
       .prepare = bigOldScript,
       .after = {{"WILDCAT.SCR", "new"}},
       .disk = Disk::kSmallTmpfs},
      {.name = "a FAT file system",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "new"}},
       .disk = Disk::kFat},
      // Failures: the old script stays exactly as it was.
      {.name = "a file-size limit, replacing by rename",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "old", 0644}},
       .exitCode = 101,
       .message = full,
       .fileSizeLimit = 1000},
      {.name = "a file-size limit, writing in place",
       .prepare = hardLinked,
       .after = {{"WILDCAT.SCR", "old", -1, 2}, {"OTHER.SCR", "old", -1, 2}},
       .exitCode = 101,
       .message = full,
       .fileSizeLimit = 1000},
      {.name = "a full disk, replacing by rename",
       .prepare = ownFile,
       .after = {{"WILDCAT.SCR", "old", 0644}},
       .exitCode = 101,
       .message = full,
       .disk = Disk::kTinyTmpfs,
       .longAnswers = true},
      {.name = "a full disk, writing in place",
       .prepare = hardLinked,
       .after = {{"WILDCAT.SCR", "old", -1, 2}, {"OTHER.SCR", "old", -1, 2}},
       .exitCode = 101,
       .message = full,
       .disk = Disk::kTinyTmpfs,
       .longAnswers = true},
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

// Runs the row's write; its exit code and run-time error message.
std::pair<int, std::string> throughTheBinary(const Row& row, const std::filesystem::path& work,
                                             const Answers& answers) {
  TempDir outputs;
  LaunchOptions options{
      .directory = work, .fileSizeLimit = row.fileSizeLimit, .stdoutFile = outputs / "stdout"};
  if (row.asNobody && ::geteuid() == 0) options.user = kNobody;
  PtySession session(options);
  int exitCode = completeRun(session, answers);
  return {exitCode, readFile(outputs / "stdout")};
}

std::pair<int, std::string> throughTheWriter(const std::filesystem::path& work,
                                             const Answers& answers) {
  try {
    script::writeScript(answers, work);
    return {0, ""};
  } catch (const console::RunEnded& end) {
    return {end.exitCode(), end.message()};
  }
}

void checkAfter(const Row& row, const std::filesystem::path& work, const std::string& script) {
  std::set<std::string> expected;
  for (const After& after : row.after) {
    SCOPED_TRACE(after.name);
    std::filesystem::path path = work / after.name;
    expected.insert(after.name);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    if (after.holds.starts_with("-> ")) {
      ASSERT_TRUE(S_ISLNK(info.st_mode));
      EXPECT_EQ(std::filesystem::read_symlink(path).string(), after.holds.substr(3));
      continue;
    }
    ASSERT_TRUE(S_ISREG(info.st_mode));
    std::string holds = readFile(path);
    EXPECT_TRUE(holds == (after.holds == "new" ? script : kOld))
        << "holds " << holds.size() << " bytes, wanted the " << after.holds << " script";
    if (after.mode >= 0) {
      EXPECT_EQ(static_cast<int>(info.st_mode & 07777), after.mode);
    }
    EXPECT_EQ(static_cast<int>(info.st_nlink), after.links);
    if (after.rootOwned && ::geteuid() == 0) {
      EXPECT_EQ(info.st_uid, 0u);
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

TEST(ScriptTargets, EveryKindOfTargetIsWrittenAsItsOwnerSetItUp) {
  for (const Row& row : rows()) {
    for (bool binary : {true, false}) {
      if (!binary && (row.asNobody || row.fileSizeLimit)) continue;
      SCOPED_TRACE(row.name + (binary ? ", through the binary" : ", through the writer"));
      if (row.asNobody && ::geteuid() != 0 && row.name.find("sticky") != std::string::npos) {
        std::cout << "[ SKIPPED  ] " << row.name << ": another owner's file needs root\n";
        continue;
      }
      TempDir dir;
      Disk disk;
      std::filesystem::path work = dir / "work";
      if (std::string why = disk.mount(row.disk, work); !why.empty()) {
        std::cout << "[ SKIPPED  ] " << row.name << ": " << why << "\n";
        continue;
      }
      // Others must reach the work folder to run in it as nobody.
      ::chmod(dir.path().c_str(), 0755);
      ::chmod(work.c_str(), 0777);
      row.prepare(work);
      Answers answers = answersFor(row);
      std::string script = scriptFor(answers);
      if (row.longAnswers) {
        ASSERT_GT(script.size(), 4096u);
      }

      auto [exitCode, message] =
          binary ? throughTheBinary(row, work, answers) : throughTheWriter(work, answers);
      EXPECT_EQ(exitCode, row.exitCode);
      EXPECT_EQ(message, row.message);
      ::chmod(work.c_str(), 0755);
      checkAfter(row, work, script);
    }
  }
}

// A new file has no name until it is complete, where the system allows it:
// a run killed while writing leaves no copy of the password anywhere.
TEST(ScriptTargets, TheNewFileHasNoNameUntilItIsInPlace) {
  TempDir dir;
  int probe = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system makes no files without a name (O_TMPFILE)";
  ::close(probe);
  file::Target target;
  ASSERT_EQ(file::inspect(dir / "WILDCAT.SCR", target), 0);
  file::File file;
  ASSERT_EQ(file.createBeside(target), 0);
  ASSERT_EQ(file.write("PASSWORD\r\n"), 0);
  ASSERT_EQ(file.flush(), 0);
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
  ASSERT_EQ(file.putInPlace(), 0);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WILDCAT.SCR"});
}

}  // namespace
}  // namespace callwright::testing
