// The script's file on a POSIX system. Only POSIX calls, but for one: on
// Linux a new file is made without a name (O_TMPFILE) where the file system
// allows it, so that no half-written copy of the password can be left under
// any name; elsewhere it falls back to a named temporary file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

int lastError() {
  return dosErrorNumber(errno);
}

std::string folderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// A chain of links longer than this is a loop, as the system counts it.
constexpr int kMostLinks = 40;

}  // namespace

int inspect(const std::filesystem::path& name, Target& target) {
  std::filesystem::path path = name;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return lastError();
      // Nothing there yet: a new file of this name, as writing through the
      // name would make it. A missing folder shows when it is created.
      target = {path, false, false, false, true};
      return 0;
    }
    if (S_ISLNK(info.st_mode)) {
      if (links == kMostLinks) return dosErrorNumber(ELOOP);
      std::vector<char> buffer(static_cast<std::size_t>(info.st_size) + 1);
      ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
      if (length < 0) return lastError();
      std::filesystem::path next(std::string(buffer.data(), static_cast<std::size_t>(length)));
      path = next.is_absolute() ? next : path.parent_path() / next;
      continue;
    }
    target.path = path;
    target.exists = true;
    target.isDirectory = S_ISDIR(info.st_mode);
    target.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    bool folderWritable =
        ::faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    target.replaceable =
        S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid() && folderWritable;
    return 0;
  }
}

struct File::State {
  Target target;
  int fd = -1;
  bool inPlace = false;
  bool unnamed = false;       // an O_TMPFILE file, named only by putInPlace
  std::string temporaryName;  // a named new file, removed unless put in place
  std::uint64_t written = 0;
};

File::~File() {
  discard();
}

void File::discard() {
  if (state_ == nullptr) return;
  if (state_->fd >= 0) ::close(state_->fd);
  if (!state_->temporaryName.empty()) ::unlink(state_->temporaryName.c_str());
  delete state_;
  state_ = nullptr;
}

namespace {

// A file without a name in `folder`, or -1 where the system has none.
int createUnnamed([[maybe_unused]] const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
  // The name is given later through /proc/self/fd, so that must be there.
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  return -1;
#endif
}

// A named file "<folder>/.<name>.XXXXXX", owner read and write only.
int createNamed(const Target& target, std::string& name) {
  std::string pattern = folderOf(target.path) + "/." + target.path.filename().string() + ".XXXXXX";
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

}  // namespace

int File::createBeside(const Target& target) {
  discard();
  state_ = new State;
  state_->target = target;
  struct stat old {};
  bool replacing = target.exists && ::stat(target.path.c_str(), &old) == 0;
  int fd = createUnnamed(folderOf(target.path));
  state_->unnamed = fd >= 0;
  if (fd < 0) fd = createNamed(target, state_->temporaryName);
  if (fd < 0) return lastError();
  state_->fd = fd;
  if (replacing) {
    // The replaced file's group and permission bits carry over. A group it
    // cannot be given would let the bits mean something else: refused.
    struct stat made {};
    if (::fstat(fd, &made) == 0 && made.st_gid != old.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      return kFileAccessDenied;
    // A file system that keeps no modes (FAT) refuses this; the new file is
    // then as private as it was made, which is no error.
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    ::fchmod(fd, 0600);  // the script holds a password, whatever the umask
  }
  return 0;
}

int File::openInPlace(const Target& target) {
  discard();
  state_ = new State;
  state_->target = target;
  state_->inPlace = true;
  // Read access too, where there is any: a system that reserves room by
  // writing over the file's own bytes reads them first.
  state_->fd = ::open(target.path.c_str(), O_RDWR | O_CLOEXEC);
  if (state_->fd < 0 && errno == EACCES)
    state_->fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
  return state_->fd < 0 ? lastError() : 0;
}

namespace {

// Reserves room by writing zeros past the file's end, for file systems
// that cannot allocate it otherwise.
int extendWithZeros(int fd, std::uint64_t length) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  static const char kZeros[4096] = {};
  for (auto offset = static_cast<std::uint64_t>(info.st_size); offset < length;) {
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

}  // namespace

int File::reserve(std::uint64_t length) {
  // The reservation keeps what the file holds; only room is added.
  int error = ::posix_fallocate(state_->fd, 0, static_cast<off_t>(length));
  if (error == 0 || isWantOfRoom(error)) return dosErrorNumber(error);
  error = extendWithZeros(state_->fd, length);
  // A file system that can reserve room in neither way (FAT through FUSE
  // refuses writes past the end of a file): writing will tell.
  return isWantOfRoom(error) ? dosErrorNumber(error) : 0;
}

int File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(state_->fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return lastError();
    // A write that stores fewer bytes than given is a disk write error,
    // whatever the reason (full disk, file-size limit).
    if (written == 0) return kDiskWriteError;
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
  return dosErrorNumber(error);
}

namespace {

int syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// Gives an unnamed file a name of its own beside the target: it is complete
// and on the disk by now.
[[maybe_unused]] int nameUnnamed(int fd, const Target& target, std::string& name) {
#if defined(__linux__) && defined(O_TMPFILE)
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::string base = folderOf(target.path) + "/." + target.path.filename().string() + "." +
                     std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base + "." + std::to_string(attempt);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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

}  // namespace

int File::putInPlace() {
  if (state_->inPlace) return 0;
  if (state_->unnamed) {
    int error = nameUnnamed(state_->fd, state_->target, state_->temporaryName);
    ::close(state_->fd);
    state_->fd = -1;
    if (error != 0) return dosErrorNumber(error);
  }
  if (::rename(state_->temporaryName.c_str(), state_->target.path.c_str()) != 0) return lastError();
  state_->temporaryName.clear();
  // The new name is in place; a failure to flush the folder cannot take it
  // back, so it is not reported.
  syncFolder(folderOf(state_->target.path));
  return 0;
}

}  // namespace callwright::file
