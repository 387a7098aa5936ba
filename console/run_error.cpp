#include "console/run_error.hpp"

#include <cerrno>
#include <cstdio>

namespace callwright::console {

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

std::string runtimeErrorMessage(int errorNumber, IoSite site) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", errorNumber,
                static_cast<unsigned>(site.segment), static_cast<unsigned>(site.offset));
  return text;
}

void checkIo(int errorNumber, IoSite site) {
  if (errorNumber != 0) throw RunEnded(errorNumber, runtimeErrorMessage(errorNumber, site));
}

}  // namespace callwright::console
