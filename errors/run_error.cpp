#include "errors/run_error.hpp"

#include <cstdio>

namespace callwright::errors {

std::string runtimeErrorMessage(int errorNumber, IoSite site) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", errorNumber,
                static_cast<unsigned>(site.segment), static_cast<unsigned>(site.offset));
  return text;
}

std::string_view dosErrorName(int errorNumber) {
  struct Name {
    int number;
    std::string_view name;
  };
  static constexpr Name kNames[] = {
      {kFileNotFound, "file not found"},
      {kPathNotFound, "path not found"},
      {kTooManyOpenFiles, "too many open files"},
      {kFileAccessDenied, "access denied"},
      {kDiskWriteError, "disk write error"},
      {kHeapOverflow, "heap overflow"},
      // DOS's critical errors, as the PC numbers them.
      {150, "disk is write-protected"},
      {151, "unknown unit"},
      {152, "drive not ready"},
      {153, "unknown command"},
      {154, "CRC error in data"},
      {155, "bad drive request structure length"},
      {156, "disk seek error"},
      {157, "unknown media type"},
      {158, "sector not found"},
      {159, "printer out of paper"},
      {160, "device write fault"},
      {161, "device read fault"},
      {kOtherSystemError, "hardware failure"},
  };
  for (const Name& entry : kNames)
    if (entry.number == errorNumber) return entry.name;
  return "unknown error";
}

void endRun(const RunEnded& end) {
#if defined(__cpp_exceptions)
  throw end;
#else
  endRunAtOnce(end);
#endif
}

void checkIo(int errorNumber, IoSite site) {
  if (errorNumber != 0) endRun(RunEnded(errorNumber, runtimeErrorMessage(errorNumber, site)));
}

void checkIo(int errorNumber, IoSite site, std::string_view what, std::string_view why) {
  if (errorNumber == 0) return;
  std::string sentence = "callwright: " + std::string(what);
  if (!why.empty()) sentence += ": " + std::string(why);
  char number[48];
  std::snprintf(number, sizeof number, " (DOS error %d, ", errorNumber);
  sentence += number + std::string(dosErrorName(errorNumber)) + ").";
  endRun(RunEnded(errorNumber, runtimeErrorMessage(errorNumber, site), sentence));
}

}  // namespace callwright::errors
