// Errors on a POSIX system: errno as the DOS error number, and the
// system's own words for it.
#include <cerrno>
#include <cstring>
#include <string>

#include "file/posix_parts.hpp"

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

namespace posix {

// The outcome of a failed system call, in the system's words.
Result failure(int errnoValue) {
  std::string words = std::strerror(errnoValue);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return {dosErrorNumber(errnoValue), words};
}

Result lastFailure() {
  return failure(errno);
}

}  // namespace posix
}  // namespace callwright::file
