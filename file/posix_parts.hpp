// What the POSIX file seam's parts give one another: errors in words, the
// walk that finds where a name leads, carrying access over to a new file,
// and making room. Each part is a file of its own beside file_posix.cpp,
// which holds the File's operations; nothing here is for any other folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "file/file.hpp"
#include "records/uninterrupted.hpp"

namespace callwright::file::posix {

// posix_errors.cpp: the outcome of a failed system call, in the system's
// words; lastFailure for errno as it is.
Result failure(int errnoValue);
Result lastFailure();

// fstat and fstatat made again when a signal interrupts them, as every
// other call is (a FUSE or network file system may be interrupted there).
inline int statOf(int fd, struct stat& info) {
  return uninterrupted([&] { return ::fstat(fd, &info); });
}
inline int statAt(int folder, const char* name, struct stat& info, int flags) {
  return uninterrupted([&] { return ::fstatat(folder, name, &info, flags); });
}

// Closing is never repeated: the descriptor is gone whatever close says.
inline void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same file, and not changed since: a file removed and another made
// may have its number (tmpfs gives it again at once), not its change time.
inline bool unchanged(const struct stat& now, const struct stat& then) {
  return sameFile(now, then) && now.st_ctim.tv_sec == then.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

// posix_target.cpp: the walk, one part of the name at a time.
// Where a name leads, found by hand: the folder (held open) and the name
// in it, what stands there, and the path as the steps went.
struct Found {
  int folder = -1;
  bool throughLinks = false;
  std::string leaf;
  std::string path;
  bool exists = false;
  struct stat info {};
  Refusal refusal = Refusal::kNone;
};

// Follows the name by hand, holding each folder open; only a link of this
// user's or root's is followed.
Result follow(const std::string& name, Found& found);
// Whether a user but this one (and root) may add or remove names in the
// folder, as the target rule says from its owner, bits and access list;
// and whether they may rename or replace the names already there.
bool othersMayWrite(int folder, const struct stat& info);
bool othersMayChange(int folder, const struct stat& info);

// posix_access.cpp: the old file's group, permission bits and attributes
// onto the new one, or, for no old file (-1), this user's alone.
Result takeOver(int oldFd, int newFd);
// A file written in place made readable by this user alone: its bits
// 0600 and no access list, read back.
Result makeYoursAlone(int fd);

// posix_room.cpp: making room for `length` bytes in a file of `size`: 0 or
// an errno value, and `noWay` where the file system cannot reserve it.
int makeRoom(int fd, std::uint64_t size, std::uint64_t length, bool& noWay);

}  // namespace callwright::file::posix
