// Making room for the script on a POSIX system before one byte of the old
// one changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "file/posix_parts.hpp"
#include "records/uninterrupted.hpp"

namespace callwright::file::posix {

namespace {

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

}  // namespace

// Room for `length` bytes in a file of `size` bytes: 0 or an errno value.
// Where the file system can reserve room in no way (FAT through FUSE
// refuses writes past the end of a file), 0 with `noWay`: writing will
// tell. A file made longer meanwhile is for the caller to put back.
int makeRoom(int fd, std::uint64_t size, std::uint64_t length, bool& noWay) {
  int error = reserveUnseen(fd, length);
  if (error != ENOTSUP) return error;
  // Only by making the file longer.
  error = 0;
  // posix_fallocate gives its error rather than setting errno.
  if (size < length) {
    do {
      error = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
    } while (error == EINTR);
  }
  if (error != 0 && !isWantOfRoom(error)) error = extendWithZeros(fd, size, length);
  if (error != 0 && !isWantOfRoom(error)) {
    noWay = true;
    return 0;
  }
  return error;
}

}  // namespace callwright::file::posix
