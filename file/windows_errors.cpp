#include "file/windows_errors.hpp"

#include "file/file.hpp"

namespace callwright::file {

int dosErrorNumberForWindows(std::uint32_t code) {
  switch (code) {
    case 0:
      return 0;
    // The low Windows codes are the DOS codes themselves.
    case 2:  // ERROR_FILE_NOT_FOUND
      return kFileNotFound;
    case 3:    // ERROR_PATH_NOT_FOUND
    case 123:  // ERROR_INVALID_NAME
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return kPathNotFound;
    case 4:  // ERROR_TOO_MANY_OPEN_FILES
      return kTooManyOpenFiles;
    case 5:    // ERROR_ACCESS_DENIED
    case 19:   // ERROR_WRITE_PROTECT
    case 32:   // ERROR_SHARING_VIOLATION
    case 33:   // ERROR_LOCK_VIOLATION
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return kFileAccessDenied;
    case 29:    // ERROR_WRITE_FAULT
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
      return kDiskWriteError;
    default:
      return kOtherSystemError;
  }
}

}  // namespace callwright::file
