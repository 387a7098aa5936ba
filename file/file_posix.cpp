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
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "file/file.hpp"
#include "file/posix_parts.hpp"
#include "file/target_rule.hpp"
#include "file/write_in_place.hpp"
#include "process/process.hpp"
#include "records/uninterrupted.hpp"

namespace callwright::file {

using namespace posix;

// The one file being written, as the write in place has it: POSIX's calls
// on its descriptor.
struct File::State final : RawFile {
  Target target;
  int folder = -1;     // the folder the target is in, held open
  std::string leaf;    // the target's name in it
  struct stat old {};  // the target as inspected, where it exists
  int fd = -1;
  bool inPlace = false;
  bool unnamed = false;       // an O_TMPFILE file, named only by putInPlace
  std::string temporaryName;  // a named new file in the folder, removed unless put in place
  KeptInMemory kept;          // the old script's bytes, in the program's memory
  WriteInPlace writing{*this, kept};
  // The signals that would end the run at once, held while a half-written
  // script or a named copy of it exists.
  process::HeldSignals held;

  ~State() { closeFd(folder); }

  int readAt(std::size_t offset, char* into, std::size_t size, std::size_t& got) override;
  int writeAt(std::size_t offset, const char* from, std::size_t size, std::size_t& put) override;
  int look(std::size_t& length, Times& times) override;
  int setLength(std::size_t length) override;
  int setTimes(const Times& times) override;
  int reserve(std::size_t length, std::size_t now, Room& room) override;
  int flush() override;
  Result outcome(int error) override { return failure(error); }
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
  state_->writing.forget();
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
  if (Result kept = state_->writing.keep(readable); kept.failed()) return kept;
  state_->held.hold();
  return {};
}

// POSIX's calls on the one file being written: 0 or an errno value.

int File::State::readAt(std::size_t offset, char* into, std::size_t size, std::size_t& got) {
  ssize_t n = uninterrupted([&] { return ::pread(fd, into, size, static_cast<off_t>(offset)); });
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

int File::State::writeAt(std::size_t offset, const char* from, std::size_t size, std::size_t& put) {
  ssize_t n = uninterrupted([&] { return ::pwrite(fd, from, size, static_cast<off_t>(offset)); });
  if (n < 0) return errno;
  // A write that stores fewer bytes than given is a disk write error,
  // whatever the reason (full disk, file-size limit).
  if (n == 0) return ENOSPC;
  put = static_cast<std::size_t>(n);
  return 0;
}

int File::State::look(std::size_t& length, Times& times) {
  struct stat info {};
  if (statOf(fd, info) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  length = size > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(size);
  // The change time cannot be put back; the access time goes with the
  // modification time.
  times = {{info.st_atim.tv_sec, info.st_atim.tv_nsec, info.st_mtim.tv_sec, info.st_mtim.tv_nsec}};
  return 0;
}

int File::State::setLength(std::size_t length) {
  return uninterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(length)); }) == 0 ? 0
                                                                                         : errno;
}

int File::State::setTimes(const Times& times) {
  const timespec given[2] = {
      {static_cast<time_t>(times.values[0]), static_cast<long>(times.values[1])},
      {static_cast<time_t>(times.values[2]), static_cast<long>(times.values[3])}};
  return uninterrupted([&] { return ::futimens(fd, given); }) == 0 ? 0 : errno;
}

int File::State::reserve(std::size_t length, std::size_t now, Room& room) {
  bool noWay = false;
  int error = makeRoom(fd, now, length, noWay);
  room = noWay ? Room::kNoWay : Room::kMade;
  return error;
}

int File::State::flush() {
  return uninterrupted([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
}

Result File::reserve(std::uint64_t length) {
  // A file-size limit is not checked by every way of reserving room.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      length > static_cast<std::uint64_t>(limit.rlim_cur))
    return failure(EFBIG);
  return state_->writing.makeRoom(static_cast<std::size_t>(length));
}

Result File::write(std::string_view bytes) {
  return state_->writing.write(bytes);
}

Result File::flush() {
  if (Result finished = state_->writing.finish(); finished.failed()) return finished;
  int fd = state_->fd;
  // A file without a name stays open until it gets one.
  if (!state_->unnamed) {
    // What close reports is the last word on a write that went astray
    // (a network file system); in place, the bytes are on the disk by now.
    int closed = ::close(fd);
    state_->fd = -1;
    if (closed != 0 && errno != EINTR && !state_->inPlace) return lastFailure();
  }
  // Written in place, the script is whole and on the disk now.
  if (state_->inPlace) state_->held.release();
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
