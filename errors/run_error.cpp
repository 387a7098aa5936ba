#include "errors/run_error.hpp"

#include <algorithm>
#include <cstdio>

namespace callwright::errors {

namespace {

// The fixed ends, as the user is told of them, in the order of End.
struct FixedEnd {
  End end;
  int exitCode;
  const IoSite* site;  // where the message names one
  std::string_view sentence;
};
constexpr FixedEnd kFixedEnds[] = {
    {End::kComplete, 0, nullptr, ""},
    {End::kBreak, kExitBreak, nullptr, ""},
    {End::kTerminalLost, kExitTerminalLost, nullptr, ""},
    {End::kOutOfMemory, kHeapOverflow, &kOutOfMemorySite,
     "callwright: the run ran out of memory (runtime error 203, heap overflow)."},
    {End::kLibraryCheck, kLibraryCheckFailed, &kLibraryCheckSite,
     "callwright: a check of the C++ library failed (runtime error 204)."},
};

constexpr bool inOrder() {
  int at = 0;
  for (const FixedEnd& entry : kFixedEnds)
    if (static_cast<int>(entry.end) != at++) return false;
  return true;
}
static_assert(inOrder(), "the table of fixed ends is looked up by End");

}  // namespace

RunEnded::RunEnded(int exitCode, const IoSite* site, std::string_view fixed)
    : exitCode_(exitCode), fixed_(fixed) {
  if (site == nullptr) return;
  const int size =
      std::snprintf(message_, sizeof message_, "Runtime error %03d at %04X:%04X.\r\n", exitCode,
                    static_cast<unsigned>(site->segment), static_cast<unsigned>(site->offset));
  messageSize_ = static_cast<std::uint8_t>(size > 0 ? size : 0);
}

RunEnded ended(End end) {
  const FixedEnd& entry = kFixedEnds[static_cast<int>(end)];
  return {entry.exitCode, entry.site, entry.sentence};
}

RunEnded stopped(int exitCode) {
  return {exitCode, nullptr, ""};
}

RunEnded notStarted(int exitCode, std::string sentence) {
  RunEnded end(exitCode, nullptr, "");
  end.composed_ = std::move(sentence);
  return end;
}

RunEnded ioFailed(int number, IoSite site, std::string_view what, std::string_view why) {
  RunEnded end(number, &site, "");
  if (what.empty()) return end;
  std::string& sentence = end.composed_;
  sentence = "callwright: ";
  sentence += what;
  if (!why.empty()) {
    sentence += ": ";
    sentence += why;
  }
  char named[24];
  std::snprintf(named, sizeof named, " (DOS error %d, ", number);
  sentence += named;
  sentence += dosErrorName(number);
  sentence += ").";
  return end;
}

std::string_view tooLittleMemorySentence(std::span<char> out, std::uint32_t hadBytes,
                                         std::uint32_t neededBytes) {
  if (out.empty()) return {};
  const int size = std::snprintf(
      out.data(), out.size(),
      "callwright: too little memory for a run: it needs %u KB of free conventional memory, and "
      "there were %u KB (runtime error 203, heap overflow).",
      static_cast<unsigned>((neededBytes + 1023) / 1024), static_cast<unsigned>(hadBytes / 1024));
  return {out.data(), size < 0 ? 0 : std::min(static_cast<std::size_t>(size), out.size() - 1)};
}

std::string runtimeErrorMessage(int errorNumber, IoSite site) {
  return std::string(ioFailed(errorNumber, site).message());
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
  if (errorNumber != 0) endRun(ioFailed(errorNumber, site));
}

void checkIo(int errorNumber, IoSite site, std::string_view what, std::string_view why) {
  if (errorNumber != 0) endRun(ioFailed(errorNumber, site, what, why));
}

}  // namespace callwright::errors
