// The script's file on a POSIX system. Only POSIX calls, but where Linux
// does better, behind a check that the system has it: a new file made
// without a name (O_TMPFILE), room reserved without changing the file's
// size, and extended attributes (access lists among them) carried over.
//
// The script holds a password, and the folder may be shared with other
// users (a sticky folder like /tmp). So a name is taken only as the file
// it is checked to be: a link that another user made there is not
// followed, a file that another user owns, or anything but a regular file,
// is refused, and the system itself follows the links when the file is
// opened, so that its own protections apply too.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define CALLWRIGHT_XATTR 1
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file/file.hpp"

namespace callwright::file {

int dosErrorNumber(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return 0;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return kFileAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return kDiskWriteError;
    default:
      return kOtherSystemError;
  }
}

namespace {

std::string gFailure;

// Notes why an operation failed, in the system's words; its number.
int fail(int errnoValue) {
  gFailure = std::strerror(errnoValue);
  if (!gFailure.empty()) gFailure[0] = static_cast<char>(std::tolower(gFailure[0]));
  return dosErrorNumber(errnoValue);
}

int lastError() {
  return fail(errno);
}

std::string folderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// A chain of links longer than this is a loop, as the system counts it.
constexpr int kMostLinks = 40;

// A folder that other users may add names to, but where each may remove
// only their own (the sticky bit, as on /tmp).
bool isShared(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool sameFile(const struct stat& info, const Target& target) {
  return static_cast<std::uint64_t>(info.st_dev) == target.device &&
         static_cast<std::uint64_t>(info.st_ino) == target.serial;
}

// What openChecked gives for a file that is not the one that was checked.
constexpr int kNotTheCheckedFile = -2;

// Opens the target through its name, as checked, never waiting: a FIFO put
// there meanwhile must not hang the run. The descriptor; -1 with errno set;
// or kNotTheCheckedFile.
int openChecked(const Target& target, int access) {
  int fd = ::open(target.name.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !sameFile(info, target)) {
    ::close(fd);
    errno = EACCES;
    gFailure = refusalWords(Refusal::kChanged);
    return kNotTheCheckedFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The same with `access`, or with `otherwise` where that is denied.
int openChecked(const Target& target, int access, int otherwise) {
  int fd = openChecked(target, access);
  if (fd == -1 && errno == EACCES) fd = openChecked(target, otherwise);
  return fd;
}

// The signals that would end the run at once, held while a half-written
// script or a named copy of it exists. Faults are not held: a crash must
// still end the run.
class HeldSignals {
 public:
  void hold() {
    if (holding_) return;
    sigset_t endings;
    sigfillset(&endings);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&endings, fault);
    holding_ = ::sigprocmask(SIG_BLOCK, &endings, &saved_) == 0;
  }
  void release() {
    if (!holding_) return;
    holding_ = false;
    ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  bool holding_ = false;
  sigset_t saved_{};
};

}  // namespace

int inspect(const std::string& name, Target& target) {
  target = {};
  target.name = name;
  // Step by step through any links, by the rule the kernel applies where
  // it is told to (protected_symlinks), whatever it is told: in a shared
  // folder only a link of this user's or of the folder's owner is followed.
  std::string path = name;
  struct stat info {};
  struct stat folder {};
  bool found = false;
  for (int links = 0;; ++links) {
    if (::stat(folderOf(path).c_str(), &folder) != 0) return lastError();
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return lastError();
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      found = true;
      break;
    }
    if (isShared(folder) && info.st_uid != ::geteuid() && info.st_uid != folder.st_uid) {
      target.refusal = Refusal::kForeignLink;
      return 0;
    }
    if (links == kMostLinks) return fail(ELOOP);
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size) + 1);
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return lastError();
    std::filesystem::path next(std::string(buffer.data(), static_cast<std::size_t>(length)));
    path = next.is_absolute() ? next.string()
                              : (std::filesystem::path(path).parent_path() / next).string();
  }
  target.path = path;

  // What the system itself finds at the name must be what the steps found.
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0) {
    if (errno != ENOENT) return lastError();
    // Nothing there yet: a new file of this name, as writing through the
    // name would make it. A missing folder shows when it is created.
    if (found) target.refusal = Refusal::kChanged;
    target.replaceable = true;
    return 0;
  }
  target.exists = true;
  // Whatever the links led to by hand (a link into /proc names no file):
  // only a regular file is taken.
  if (S_ISDIR(named.st_mode)) {
    target.refusal = Refusal::kFolder;
    return 0;
  }
  if (!S_ISREG(named.st_mode)) {
    target.refusal = Refusal::kNotRegularFile;
    return 0;
  }
  if (!found || named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
    target.refusal = Refusal::kChanged;
    return 0;
  }
  target.device = static_cast<std::uint64_t>(info.st_dev);
  target.serial = static_cast<std::uint64_t>(info.st_ino);
  if (info.st_uid != ::geteuid()) {
    target.refusal = Refusal::kForeignFile;
  } else if (isShared(folder) && info.st_nlink != 1) {
    target.refusal = Refusal::kSecondName;
  }
  if (target.refusal != Refusal::kNone) return 0;
  target.writable = ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
  if (!target.writable) fail(errno);
  bool folderWritable = ::faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  target.replaceable = info.st_nlink == 1 && folderWritable;
  return 0;
}

std::string failureWords() {
  return gFailure;
}

struct File::State {
  Target target;
  int fd = -1;
  bool inPlace = false;
  bool unnamed = false;       // an O_TMPFILE file, named only by putInPlace
  std::string temporaryName;  // a named new file, removed unless put in place
  std::uint64_t written = 0;
  HeldSignals held;
};

File::File() = default;

File::~File() {
  discard();
}

void File::discard() {
  if (state_ == nullptr) return;
  if (state_->fd >= 0) ::close(state_->fd);
  if (!state_->temporaryName.empty()) ::unlink(state_->temporaryName.c_str());
  state_->held.release();
  state_.reset();
}

namespace {

// The names a new file has before it is put in place:
// ".<name>.<process>.<anything>", in the target's folder.
std::string temporaryPrefix(const Target& target) {
  return "." + fileNameOf(target.path) + ".";
}

// Removes what a run of this user's, killed before it could tidy up, left
// in the folder: a regular file with one name, of this user's, named as
// above, whose process is gone. Nothing else is touched.
void removeStaleTemporaries(const Target& target) {
  std::string folder = folderOf(target.path);
  std::string prefix = temporaryPrefix(target);
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || rest[digits] != '.' ||
        digits + 1 == rest.size() || digits > 9)
      continue;
    auto process = static_cast<pid_t>(std::stol(std::string(rest.substr(0, digits))));
    if (process == ::getpid() || ::kill(process, 0) == 0 || errno != ESRCH) continue;
    std::string path = folder + "/" + std::string(name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_nlink != 1)
      continue;
    stale.push_back(path);
  }
  ::closedir(listing);
  for (const std::string& path : stale) ::unlink(path.c_str());
}

// A file without a name in `folder`, or -1 where the system has none.
int createUnnamed([[maybe_unused]] const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  return -1;
#endif
}

// A named file ".<name>.<process>.XXXXXX" in the target's folder, owner
// read and write only.
int createNamed(const Target& target, std::string& name) {
  std::string pattern = folderOf(target.path) + "/" + temporaryPrefix(target) +
                        std::to_string(::getpid()) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd < 0) return -1;
  name = buffer.data();
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    int saved = errno;
    ::close(fd);
    ::unlink(name.c_str());
    name.clear();
    errno = saved;
    return -1;
  }
  return fd;
}

// Gives the new file every extended attribute of the old one (its access
// list among them), so that nobody may read it who could not read the old.
// False where one cannot be given: the old file is then written in place.
bool copyAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef CALLWRIGHT_XATTR
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP || errno == ENOSYS;  // a file system without them
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::flistxattr(from, names.data(), names.size());
  if (size < 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(length));
    length = ::fgetxattr(from, name, value.data(), value.size());
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    // One the new file already has as it is (a security label given by
    // the folder) needs no right to set.
    std::vector<char> has(value.size() + 1);
    ssize_t hasLength = ::fgetxattr(to, name, has.data(), has.size());
    if (hasLength == length && std::equal(value.begin(), value.end(), has.begin())) continue;
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
#endif
  return true;
}

// The old file's group, permission bits and attributes, onto the new one.
int takeOver(int oldFd, int newFd) {
  struct stat old {};
  struct stat made {};
  if (::fstat(oldFd, &old) != 0 || ::fstat(newFd, &made) != 0) return lastError();
  // A group it cannot be given would let the bits mean something else.
  if (made.st_gid != old.st_gid && ::fchown(newFd, static_cast<uid_t>(-1), old.st_gid) != 0)
    return fail(EPERM);
  // A file system that keeps no modes (FAT) refuses this; the new file is
  // then as private as it was made, which is no error. The access list,
  // copied after, sets the group bits to its mask again.
  ::fchmod(newFd, old.st_mode & 07777);
  if (!copyAttributes(oldFd, newFd)) return fail(ENOTSUP);
  return 0;
}

}  // namespace

int File::createBeside(const Target& target) {
  discard();
  state_.reset(new State);
  state_->target = target;
  removeStaleTemporaries(target);
  int oldFd = -1;
  if (target.exists) {
    oldFd = openChecked(target, O_RDONLY, O_WRONLY);
    if (oldFd < 0) return oldFd == kNotTheCheckedFile ? kFileAccessDenied : lastError();
  }
  int fd = createUnnamed(folderOf(target.path));
  state_->unnamed = fd >= 0;
  if (fd < 0) {
    // From the moment a copy of the password has a name until it is put
    // in place or removed, nothing but a kill may end the run.
    state_->held.hold();
    fd = createNamed(target, state_->temporaryName);
  }
  if (fd < 0) {
    int error = lastError();
    if (oldFd >= 0) ::close(oldFd);
    return error;
  }
  state_->fd = fd;
  if (oldFd < 0) {
    ::fchmod(fd, 0600);  // the script holds a password, whatever the umask
    return 0;
  }
  int error = takeOver(oldFd, fd);
  ::close(oldFd);
  return error;
}

int File::openInPlace(const Target& target) {
  discard();
  state_.reset(new State);
  state_->target = target;
  state_->inPlace = true;
  // Read access too, where there is any: a system that reserves room by
  // writing over the file's own bytes reads them first.
  state_->fd = openChecked(target, O_RDWR, O_WRONLY);
  if (state_->fd == kNotTheCheckedFile) return kFileAccessDenied;
  if (state_->fd < 0) return lastError();
  state_->held.hold();
  return 0;
}

namespace {

// Reserves room by writing zeros past the file's end, for file systems
// that cannot allocate it otherwise.
int extendWithZeros(int fd, std::uint64_t from, std::uint64_t length) {
  static const char kZeros[4096] = {};
  for (std::uint64_t offset = from; offset < length;) {
    std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof kZeros, length - offset));
    ssize_t written = ::pwrite(fd, kZeros, chunk, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

bool isWantOfRoom(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO;
}

// Room for `length` bytes without changing what anyone sees of the file,
// where the system can: 0, an errno value, or ENOTSUP.
int reserveUnseen([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t length) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) return 0;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return ENOTSUP;
  return errno;
#else
  return ENOTSUP;
#endif
}

}  // namespace

int File::reserve(std::uint64_t length) {
  int fd = state_->fd;
  struct stat before {};
  if (::fstat(fd, &before) != 0) return lastError();
  // A file-size limit is not checked by every way of reserving room.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      length > static_cast<std::uint64_t>(limit.rlim_cur))
    return fail(EFBIG);
  int error = reserveUnseen(fd, length);
  if (error == ENOTSUP) {
    // Only by making the file longer, which is undone below if it fails.
    error = 0;
    auto size = static_cast<std::uint64_t>(before.st_size);
    if (size < length) error = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
    if (error != 0 && !isWantOfRoom(error)) error = extendWithZeros(fd, size, length);
    if (error != 0 && !isWantOfRoom(error)) {
      // A file system that can reserve room in no way (FAT through FUSE
      // refuses writes past the end of a file): writing will tell.
      ::ftruncate(fd, before.st_size);
      error = 0;
    }
  }
  if (error == 0) return 0;
  // Whatever was reserved before the room ran out goes again, and the
  // file's times are put back.
  ::ftruncate(fd, before.st_size);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::futimens(fd, times);
  return fail(error);
}

int File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written =
        ::pwrite(state_->fd, bytes.data(), bytes.size(), static_cast<off_t>(state_->written));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return lastError();
    // A write that stores fewer bytes than given is a disk write error,
    // whatever the reason (full disk, file-size limit).
    if (written == 0) return fail(ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    state_->written += static_cast<std::uint64_t>(written);
  }
  return 0;
}

int File::flush() {
  int error = 0;
  // An old script written in place may have been longer, and a
  // reservation may have made the file longer than what was written.
  struct stat info {};
  if (::fstat(state_->fd, &info) != 0) error = errno;
  if (error == 0 && static_cast<std::uint64_t>(info.st_size) != state_->written &&
      ::ftruncate(state_->fd, static_cast<off_t>(state_->written)) != 0)
    error = errno;
  if (error == 0 && ::fsync(state_->fd) != 0) error = errno;
  // A file without a name stays open until it gets one.
  if (!state_->unnamed) {
    if (::close(state_->fd) != 0 && error == 0) error = errno;
    state_->fd = -1;
  }
  if (error != 0) return fail(error);
  // Written in place, the script is whole and on the disk now.
  if (state_->inPlace) state_->held.release();
  return 0;
}

namespace {

int syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// Links an unnamed file under `name`; errno as link() sets it.
[[maybe_unused]] int linkUnnamed(int fd, const std::string& name) {
#ifdef AT_EMPTY_PATH
  // Where the system lets any user do it, straight from the descriptor.
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
#endif
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Gives an unnamed file a name of its own beside the target: it is complete
// and on the disk by now.
[[maybe_unused]] int nameUnnamed(int fd, const Target& target, std::string& name) {
#if defined(__linux__) && defined(O_TMPFILE)
  std::string base =
      folderOf(target.path) + "/" + temporaryPrefix(target) + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base + std::to_string(attempt);
    if (linkUnnamed(fd, candidate) == 0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
#else
  (void)fd;
  (void)target;
  (void)name;
  return ENOSYS;
#endif
}

// The old file is still the one that was checked (or there is still none).
bool stillTheTarget(const Target& target) {
  struct stat info {};
  if (::lstat(target.path.c_str(), &info) != 0) return errno == ENOENT && !target.exists;
  return target.exists && sameFile(info, target);
}

}  // namespace

int File::putInPlace() {
  if (state_->inPlace) return 0;
  if (state_->unnamed) {
    state_->held.hold();
    int error = nameUnnamed(state_->fd, state_->target, state_->temporaryName);
    ::close(state_->fd);
    state_->fd = -1;
    if (error != 0) return fail(error);
  }
  if (!stillTheTarget(state_->target)) {
    gFailure = refusalWords(Refusal::kChanged);
    return kFileAccessDenied;
  }
  if (::rename(state_->temporaryName.c_str(), state_->target.path.c_str()) != 0) return lastError();
  state_->temporaryName.clear();
  state_->held.release();
  // The new name is in place; a failure to flush the folder cannot take it
  // back, so it is not reported.
  syncFolder(folderOf(state_->target.path));
  return 0;
}

}  // namespace callwright::file
