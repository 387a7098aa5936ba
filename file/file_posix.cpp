// The script's file on a POSIX system. Only POSIX calls, but where Linux
// does better, behind a check that the system has it: a new file made
// without a name (O_TMPFILE), room reserved without changing the file's
// size, and extended attributes (access lists among them) carried over.
//
// The script holds a password, and any folder on the way may be another
// user's to change. So the name is followed by hand, one part at a time,
// holding each folder open: only a link of this user's or root's is
// followed, and everything after works in the folder that was found,
// whatever is renamed meanwhile.
//
// This file holds the File's operations, the durable replace and the
// names of copies; beside it, each concern in a part of its own
// (posix_parts.hpp): errors in words, the walk, a new file's access, and
// making room. What may be handed the script is the target rule's.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(CALLWRIGHT_LINUX_EXTRAS) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define CALLWRIGHT_XATTR 1
#endif
#if defined(CALLWRIGHT_LINUX_EXTRAS) && __has_include(<sys/random.h>)
#include <sys/random.h>
#define CALLWRIGHT_GETRANDOM 1
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "file/file.hpp"
#include "file/posix_parts.hpp"
#include "file/target_rule.hpp"
#include "process/process.hpp"
#include "records/uninterrupted.hpp"

namespace callwright::file {

using namespace posix;

struct File::State {
  Target target;
  int folder = -1;     // the folder the target is in, held open
  std::string leaf;    // the target's name in it
  struct stat old {};  // the target as inspected, where it exists
  int fd = -1;
  bool inPlace = false;
  bool unnamed = false;       // an O_TMPFILE file, named only by putInPlace
  std::string temporaryName;  // a named new file in the folder, removed unless put in place
  std::uint64_t written = 0;
  // How far into the file a write in place, or a cut, may have changed
  // it, whether or not the call said it succeeded.
  std::uint64_t reach = 0;
  // Written in place: what the old file held, to be put back on a failure.
  bool keptOld = false;
  std::string oldBytes;
  // The signals that would end the run at once, held while a half-written
  // script or a named copy of it exists.
  process::HeldSignals held;

  ~State() { closeFd(folder); }
  Result putBack(Result failed);
};

File::File() = default;

File::~File() {
  discard();
}

const Target& File::target() const {
  static const Target kNothing;
  return state_ == nullptr ? kNothing : state_->target;
}

void File::discard() {
  if (state_ == nullptr) return;
  closeFd(state_->fd);
  state_->fd = -1;
  if (!state_->temporaryName.empty()) ::unlinkat(state_->folder, state_->temporaryName.c_str(), 0);
  state_->temporaryName.clear();
  state_->unnamed = false;
  state_->inPlace = false;
  state_->written = 0;
  state_->reach = 0;
  state_->keptOld = false;
  state_->oldBytes.clear();
  state_->held.release();
}

Result File::inspect(const std::string& name) {
  discard();
  state_ = std::make_unique<State>();
  Target& target = state_->target;
  target.name = name;
  Found found;
  if (Result result = follow(name, found); result.failed()) return result;
  target.path = found.path.starts_with("./") ? found.path.substr(2) : found.path;
  target.throughLinks = found.throughLinks;
  state_->folder = found.folder;
  state_->leaf = found.leaf;
  if (found.refusal != Refusal::kNone) {
    target.refusal = found.refusal;
    target.exists = true;
    return {};
  }
  struct stat folder {};
  if (statOf(state_->folder, folder) != 0) return lastFailure();
  bool folderWritable =
      uninterrupted([&] { return ::faccessat(state_->folder, ".", W_OK | X_OK, AT_EACCESS); }) == 0;
  if (!folderWritable && errno != EACCES && errno != EPERM && errno != EROFS) return lastFailure();
  if (!found.exists) {
    // Nothing there yet: a new file of this name. A folder that may not be
    // written shows when the file is created. The system must find nothing
    // there either (a link of its own may lead to a file no path names).
    struct stat named {};
    if (uninterrupted([&] { return ::stat(name.c_str(), &named); }) == 0) {
      target.refusal = S_ISREG(named.st_mode) ? Refusal::kChanged : Refusal::kNotRegularFile;
      target.exists = true;
      return {};
    }
    target.replaceable = true;
    return {};
  }
  target.exists = true;
  target.forYouAlone = othersMayChange(state_->folder, folder);
  state_->old = found.info;
  const struct stat& info = found.info;
  rule::Existing existing{S_ISDIR(info.st_mode)   ? rule::Existing::Kind::kFolder
                          : S_ISREG(info.st_mode) ? rule::Existing::Kind::kRegular
                                                  : rule::Existing::Kind::kOther,
                          info.st_uid, static_cast<std::uint64_t>(info.st_nlink)};
  target.refusal = rule::refusalFor(existing, ::geteuid(),
                                    info.st_nlink != 1 && othersMayWrite(state_->folder, folder));
  if (target.refusal != Refusal::kNone) return {};
  target.writable = uninterrupted([&] {
                      return ::faccessat(state_->folder, state_->leaf.c_str(), W_OK, AT_EACCESS);
                    }) == 0;
  // Denied or not, the reason is the system's own (EIO is no "access denied").
  if (!target.writable) return lastFailure();
  target.replaceable = info.st_nlink == 1 && folderWritable;
  return {};
}

namespace {

// Opens the target, as inspected, never waiting: a FIFO put there
// meanwhile must not hang the run. With `access`, or with `otherwise` where
// that is denied. The descriptor, or -1 with `result` set.
int openChecked(int folder, const std::string& leaf, const struct stat& old, int access,
                int otherwise, Result& result) {
  auto open = [&](int mode) {
    return uninterrupted([&] {
      return ::openat(folder, leaf.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
  };
  int fd = open(access);
  if (fd < 0 && errno == EACCES) fd = open(otherwise);
  if (fd < 0) {
    result = errno == ELOOP ? refused(Refusal::kChanged) : lastFailure();
    return -1;
  }
  struct stat info {};
  if (statOf(fd, info) != 0 || !S_ISREG(info.st_mode) || !unchanged(info, old)) {
    closeFd(fd);
    result = refused(Refusal::kChanged);
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~(O_NONBLOCK | O_APPEND)) == -1) {
    result = lastFailure();
    closeFd(fd);
    return -1;
  }
  return fd;
}

// Random letters from the system, for names nobody can guess ahead.
bool randomHex(std::string& out) {
  unsigned char bytes[8];
  bool got = false;
#ifdef CALLWRIGHT_GETRANDOM
  got = uninterrupted([&] { return ::getrandom(bytes, sizeof bytes, 0); }) ==
        static_cast<ssize_t>(sizeof bytes);
#endif
  if (!got) {
    int fd = uninterrupted([] { return ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return false;
    got = uninterrupted([&] { return ::read(fd, bytes, sizeof bytes); }) ==
          static_cast<ssize_t>(sizeof bytes);
    closeFd(fd);
    if (!got) return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  out.clear();
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return true;
}

constexpr std::size_t kRandomLength = 16;

// A name for a new copy: ".<name>.<process>.<16 random hex digits>".
bool copyName(const std::string& leaf, std::string& name) {
  std::string random;
  if (!randomHex(random)) return false;
  name = "." + leaf + "." + std::to_string(::getpid()) + "." + random;
  return true;
}

// Whether a name has exactly that shape for this leaf; the process, if so.
bool isCopyName(std::string_view name, const std::string& leaf, pid_t& process) {
  std::string prefix = "." + leaf + ".";
  if (!name.starts_with(prefix)) return false;
  std::string_view rest = name.substr(prefix.size());
  std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos || digits > 9 || rest[digits] != '.')
    return false;
  std::string_view random = rest.substr(digits + 1);
  if (random.size() != kRandomLength ||
      random.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return false;
  process = static_cast<pid_t>(std::stol(std::string(rest.substr(0, digits))));
  return true;
}

// Whether a copy a killed run left begins as the script does.
bool beginsWith(int folder, const std::string& name, const struct stat& info,
                std::string_view firstLine) {
  int fd = uninterrupted([&] {
    return ::openat(folder, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return false;
  struct stat opened {};
  std::string wanted = std::string(firstLine) + "\r\n";
  std::string start(wanted.size(), '\0');
  bool same = statOf(fd, opened) == 0 && sameFile(opened, info) && S_ISREG(opened.st_mode) &&
              uninterrupted([&] { return ::pread(fd, start.data(), start.size(), 0); }) ==
                  static_cast<ssize_t>(start.size()) &&
              start == wanted;
  closeFd(fd);
  return same;
}

}  // namespace

void File::removeStaleCopies(std::string_view firstLine) {
  int listed = uninterrupted(
      [&] { return ::openat(state_->folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listed < 0) return;
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    closeFd(listed);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    pid_t process = 0;
    if (!isCopyName(entry->d_name, state_->leaf, process)) continue;
    if (process == ::getpid() || ::kill(process, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (statAt(state_->folder, entry->d_name, info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
        !beginsWith(state_->folder, entry->d_name, info, firstLine))
      continue;
    stale.push_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : stale) ::unlinkat(state_->folder, name.c_str(), 0);
}

namespace {

// A file without a name in the folder, or -1 where the system has none.
int createUnnamed([[maybe_unused]] int folder) {
#if defined(CALLWRIGHT_LINUX_EXTRAS) && defined(O_TMPFILE)
  return uninterrupted([&] { return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
#else
  errno = ENOTSUP;
  return -1;
#endif
}

// A named new file in the folder, owner read and write only.
int createNamed(int folder, const std::string& leaf, std::string& name, Result& result) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate;
    if (!copyName(leaf, candidate)) {
      result = failure(EIO);
      return -1;
    }
    int fd = uninterrupted([&] {
      return ::openat(folder, candidate.c_str(),
                      O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    });
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  result = lastFailure();
  return -1;
}

}  // namespace

Result File::createBeside() {
  discard();
  const Target& target = state_->target;
  int oldFd = -1;
  if (target.exists) {
    Result result;
    oldFd = openChecked(state_->folder, state_->leaf, state_->old, O_RDONLY, O_WRONLY, result);
    if (oldFd < 0) return result;
  }
  Result result;
  int fd = createUnnamed(state_->folder);
  state_->unnamed = fd >= 0;
  if (fd < 0) {
    // From the moment a copy of the password has a name until it is put
    // in place or removed, nothing but a kill may end the run.
    state_->held.hold();
    fd = createNamed(state_->folder, state_->leaf, state_->temporaryName, result);
  }
  if (fd < 0) {
    closeFd(oldFd);
    return result;
  }
  state_->fd = fd;
  // In a folder others may change, what stands at the name may be theirs
  // to have put there: its access is not carried over.
  result = takeOver(target.forYouAlone ? -1 : oldFd, fd);
  closeFd(oldFd);
  if (result.failed()) discard();
  return result;
}

Result File::openInPlace() {
  discard();
  state_->inPlace = true;
  // Read access too, where there is any: the old bytes are kept to be put
  // back, and a system that reserves room by writing over the file's own
  // bytes reads them first.
  Result result;
  int fd = openChecked(state_->folder, state_->leaf, state_->old, O_RDWR, O_WRONLY, result);
  if (fd < 0) return result;
  bool readable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  state_->fd = fd;
  if (state_->target.forYouAlone) {
    if (Result alone = makeYoursAlone(fd); alone.failed()) return alone;
  }
  struct stat info {};
  if (statOf(fd, info) != 0) return lastFailure();
  state_->old = info;
  if (readable) {
    if (static_cast<std::uint64_t>(info.st_size) > kMostKeptBytes)
      return refused(Refusal::kTooLarge);
    std::string& kept = state_->oldBytes;
    kept.resize(static_cast<std::size_t>(info.st_size));
    for (std::size_t at = 0; at < kept.size();) {
      ssize_t n = uninterrupted(
          [&] { return ::pread(fd, kept.data() + at, kept.size() - at, static_cast<off_t>(at)); });
      if (n < 0) return lastFailure();
      if (n == 0) return refused(Refusal::kChanged);
      at += static_cast<std::size_t>(n);
    }
    state_->keptOld = true;
  }
  state_->held.hold();
  return {};
}

namespace {

// Whether the file holds these bytes and nothing more, as read back.
bool holdsExactly(int fd, const std::string& bytes) {
  struct stat info {};
  if (statOf(fd, info) != 0 || static_cast<std::uint64_t>(info.st_size) != bytes.size())
    return false;
  std::string read(bytes.size(), '\0');
  for (std::size_t at = 0; at < read.size();) {
    ssize_t n = uninterrupted(
        [&] { return ::pread(fd, read.data() + at, read.size() - at, static_cast<off_t>(at)); });
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return read == bytes;
}

}  // namespace

// After a failure in place: the old bytes, length and modification time
// again, and on the disk. The failure it was, with what could not be put
// back, if anything.
Result File::State::putBack(Result failed) {
  if (!inPlace || fd < 0 || reach == 0) return failed;
  std::string lost;  // why the old script could not be put back, if it could not
  if (!keptOld) lost = "it could not be read to be kept";
  // A write that failed may still have stored part of what it was given
  // (a failing disk stores up to its bad place): whatever it returned,
  // every old byte it could have reached is read, and where it differs it
  // is written back; only what changed is written, as a disk's bad place
  // may refuse any write beyond it. Then the whole file is read back.
  const std::size_t overwritten =
      static_cast<std::size_t>(std::min<std::uint64_t>(reach, oldBytes.size()));
  std::string holds(overwritten, '\0');
  for (std::size_t at = 0; at < overwritten && lost.empty();) {
    ssize_t n = uninterrupted(
        [&] { return ::pread(fd, holds.data() + at, overwritten - at, static_cast<off_t>(at)); });
    if (n < 0) lost = failure(errno).words;
    if (n <= 0) {
      holds.resize(at);
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  // From the first byte that differs to the last.
  std::size_t from = 0;
  while (from < holds.size() && holds[from] == oldBytes[from]) ++from;
  std::size_t to = overwritten;
  if (holds.size() == overwritten)
    while (to > from && holds[to - 1] == oldBytes[to - 1]) --to;
  for (std::size_t at = from; at < to && lost.empty();) {
    ssize_t n = uninterrupted(
        [&] { return ::pwrite(fd, oldBytes.data() + at, to - at, static_cast<off_t>(at)); });
    if (n <= 0) lost = failure(n < 0 ? errno : ENOSPC).words;
    at += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  if (int error = lost.empty() ? putBackLengthAndTime(fd, old) : 0; error != 0)
    lost = failure(error).words;
  if (lost.empty() && uninterrupted([&] { return ::fsync(fd); }) != 0) lost = failure(errno).words;
  if (lost.empty() && !holdsExactly(fd, oldBytes)) lost = "it read back otherwise";
  written = 0;
  reach = 0;
  if (!lost.empty())
    failed.words += "; the old script could not be put back either (" + lost +
                    "), so the file may hold part of the new one";
  return failed;
}

Result File::reserve(std::uint64_t length) {
  int fd = state_->fd;
  struct stat before {};
  if (statOf(fd, before) != 0) return lastFailure();
  // A file-size limit is not checked by every way of reserving room.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      length > static_cast<std::uint64_t>(limit.rlim_cur))
    return failure(EFBIG);
  int error = reserveUnseen(fd, length);
  if (error == ENOTSUP) {
    // Only by making the file longer, which is undone below if it fails.
    error = 0;
    auto size = static_cast<std::uint64_t>(before.st_size);
    // posix_fallocate gives its error rather than setting errno.
    if (size < length) {
      do {
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
      } while (error == EINTR);
    }
    if (error != 0 && !isWantOfRoom(error)) error = extendWithZeros(fd, size, length);
    if (error != 0 && !isWantOfRoom(error)) {
      // A file system that can reserve room in no way (FAT through FUSE
      // refuses writes past the end of a file): writing will tell.
      if (int undone = putBackLengthAndTime(fd, before); undone != 0) return failure(undone);
      error = 0;
    }
  }
  if (error == 0) return {};
  // Whatever was reserved before the room ran out goes again, and the
  // file's modification time is put back.
  Result result = failure(error);
  if (int undone = putBackLengthAndTime(fd, before); undone != 0)
    result.words +=
        "; its old length and time could not be put back (" + failure(undone).words + ")";
  return result;
}

Result File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    state_->reach = std::max<std::uint64_t>(state_->reach, state_->written + bytes.size());
    ssize_t written = uninterrupted([&] {
      return ::pwrite(state_->fd, bytes.data(), bytes.size(), static_cast<off_t>(state_->written));
    });
    if (written < 0) return state_->putBack(lastFailure());
    // A write that stores fewer bytes than given is a disk write error,
    // whatever the reason (full disk, file-size limit).
    if (written == 0) return state_->putBack(failure(ENOSPC));
    bytes.remove_prefix(static_cast<std::size_t>(written));
    state_->written += static_cast<std::uint64_t>(written);
  }
  return {};
}

Result File::flush() {
  int fd = state_->fd;
  // An old script written in place may have been longer, and a
  // reservation may have made the file longer than what was written.
  struct stat info {};
  int error = statOf(fd, info) == 0 ? 0 : errno;
  if (error == 0 && static_cast<std::uint64_t>(info.st_size) != state_->written) {
    state_->reach =
        std::max<std::uint64_t>(state_->reach, static_cast<std::uint64_t>(info.st_size));
    if (uninterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(state_->written)); }) != 0)
      error = errno;
  }
  if (error == 0 && uninterrupted([&] { return ::fsync(fd); }) != 0) error = errno;
  if (error != 0) return state_->putBack(failure(error));
  // A file without a name stays open until it gets one.
  if (!state_->unnamed) {
    // What close reports is the last word on a write that went astray
    // (a network file system); in place, the bytes are on the disk by now.
    int closed = ::close(fd);
    state_->fd = -1;
    if (closed != 0 && errno != EINTR && !state_->inPlace) return lastFailure();
  }
  // Written in place, the script is whole and on the disk now.
  if (state_->inPlace) {
    state_->oldBytes.clear();
    state_->held.release();
  }
  return {};
}

namespace {

int syncFolder(int folder) {
  int fd = uninterrupted([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  int result = uninterrupted([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
  closeFd(fd);
  return result;
}

// Links an unnamed file under `name` in the folder; errno as linkat sets it.
[[maybe_unused]] int linkUnnamed(int fd, int folder, const std::string& name) {
#if defined(CALLWRIGHT_LINUX_EXTRAS) && defined(AT_EMPTY_PATH)
  // Where the system lets any user do it, straight from the descriptor.
  if (uninterrupted([&] { return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH); }) == 0)
    return 0;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
#endif
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return uninterrupted(
      [&] { return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW); });
}

// Gives an unnamed file a name nobody could guess beside the target: it is
// complete and on the disk by now.
[[maybe_unused]] Result nameUnnamed(int fd, int folder, const std::string& leaf,
                                    std::string& name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate;
    if (!copyName(leaf, candidate)) return failure(EIO);
    if (linkUnnamed(fd, folder, candidate) == 0) {
      name = candidate;
      return {};
    }
    if (errno != EEXIST) break;
  }
  return lastFailure();
}

}  // namespace

Result File::putInPlace() {
  if (state_->inPlace) return {};
  if (state_->unnamed) {
    state_->held.hold();
#if defined(CALLWRIGHT_LINUX_EXTRAS) && defined(O_TMPFILE)
    Result named = nameUnnamed(state_->fd, state_->folder, state_->leaf, state_->temporaryName);
#else
    Result named = failure(ENOSYS);
#endif
    closeFd(state_->fd);
    state_->fd = -1;
    state_->unnamed = false;
    if (named.failed()) return named;
  }
  // The old file is still the one that was checked (or there is still none).
  struct stat now {};
  bool there = uninterrupted([&] {
                 return ::fstatat(state_->folder, state_->leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW);
               }) == 0;
  if (!there && errno != ENOENT) return lastFailure();
  if (there != state_->target.exists || (there && !unchanged(now, state_->old)))
    return refused(Refusal::kChanged);
  if (uninterrupted([&] {
        return ::renameat(state_->folder, state_->temporaryName.c_str(), state_->folder,
                          state_->leaf.c_str());
      }) != 0)
    return lastFailure();
  state_->temporaryName.clear();
  state_->held.release();
  // The new name is in place; a failure to flush the folder cannot take it
  // back, so it is not reported.
  syncFolder(state_->folder);
  return {};
}

}  // namespace callwright::file
