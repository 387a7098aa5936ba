// Making room for the script on a POSIX system before one byte of the old
// one changes, and putting an old file's length and time back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "file/posix_parts.hpp"
#include "records/uninterrupted.hpp"

namespace callwright::file::posix {

// Reserves room by writing zeros past the file's end, for file systems
// that cannot allocate it otherwise.
int extendWithZeros(int fd, std::uint64_t from, std::uint64_t length) {
  static const char kZeros[4096] = {};
  for (std::uint64_t offset = from; offset < length;) {
    std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof kZeros, length - offset));
    ssize_t written =
        uninterrupted([&] { return ::pwrite(fd, kZeros, chunk, static_cast<off_t>(offset)); });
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
#if defined(CALLWRIGHT_LINUX_EXTRAS) && defined(FALLOC_FL_KEEP_SIZE)
  if (uninterrupted(
          [&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)); }) == 0)
    return 0;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return ENOTSUP;
  return errno;
#else
  return ENOTSUP;
#endif
}

// The file's length and modification time as they were; 0 or an errno.
int putBackLengthAndTime(int fd, const struct stat& old) {
  struct stat now {};
  if (statOf(fd, now) != 0) return errno;
  if (now.st_size != old.st_size &&
      uninterrupted([&] { return ::ftruncate(fd, old.st_size); }) != 0)
    return errno;
  // The change time cannot be put back; the access time goes with it.
  const timespec times[2] = {old.st_atim, old.st_mtim};
  if (uninterrupted([&] { return ::futimens(fd, times); }) != 0) return errno;
  return 0;
}

}  // namespace callwright::file::posix
