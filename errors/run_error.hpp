// The run's errors, as DOS users know them: the error numbers and their
// names, every place where a run can stop with a run-time error, and the
// ends of a run, each with its exit code, its run-time error message and
// its sentence in words. Every layer above speaks of its failures in
// these, and each system's main() only writes out the end it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace callwright::errors {

// The error numbers, as DOS users know them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kFileAccessDenied = 5;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kHeapOverflow = 203;        // out of memory
inline constexpr int kLibraryCheckFailed = 204;  // a check of the C++ library (DOS only)
inline constexpr int kOtherSystemError = 162;    // any system error without a DOS counterpart

// Exit codes that are not run-time error numbers.
inline constexpr int kExitBreak = 255;
inline constexpr int kExitTerminalLost = 129;  // as for SIGHUP

// Each place where the run can stop with a run-time error has its own
// fixed address in the message, so that a user's report says where the run
// stopped. These are all of them.
struct IoSite {
  std::uint16_t segment;
  std::uint16_t offset;
};
inline constexpr IoSite kCreateScriptSite{0x0001, 0x0042};
inline constexpr IoSite kReserveScriptSite{0x0001, 0x0061};  // room for the whole script
inline constexpr IoSite kWriteScriptSite{0x0001, 0x0086};
inline constexpr IoSite kCloseScriptSite{0x0001, 0x00C5};    // flush and close
inline constexpr IoSite kOutOfMemorySite{0x0001, 0x00CB};    // anywhere in the run
inline constexpr IoSite kLibraryCheckSite{0x0001, 0x00E0};   // anywhere in the run
inline constexpr IoSite kReplaceScriptSite{0x0001, 0x00F3};  // the new script in place

// The ends that carry nothing but what they are.
enum class End {
  kComplete,      // the run reached its end
  kBreak,         // Ctrl-Break (Ctrl-C)
  kTerminalLost,  // hang-up, window closed
  kOutOfMemory,
  kLibraryCheck,  // on DOS, a check of the C++ library failed
};

// How the run ended: its exit code, the run-time error message for
// standard output (or none) and the sentence that says it in words for
// standard error (or none). Made only by the functions below; in a build
// with exceptions it is thrown to main(). None of the fixed ends takes
// memory of the heap, so that running out of it can still be told.
class RunEnded {
 public:
  int exitCode() const { return exitCode_; }
  // "Runtime error NNN at SSSS:OOOO." and CR LF, or empty.
  std::string_view message() const { return {message_, messageSize_}; }
  // Without a line end; empty if there is none.
  std::string_view sentence() const { return composed_.empty() ? fixed_ : composed_; }

 private:
  RunEnded(int exitCode, const IoSite* site, std::string_view fixed);

  friend RunEnded ended(End end);
  friend RunEnded stopped(int exitCode);
  friend RunEnded notStarted(int exitCode, std::string sentence);
  friend RunEnded ioFailed(int number, IoSite site, std::string_view what, std::string_view why);

  int exitCode_;
  std::uint8_t messageSize_ = 0;
  char message_[36] = {};
  std::string_view fixed_;
  std::string composed_;
};

// A fixed end.
RunEnded ended(End end);
// Stopped by a signal: 128 and its number (143 for SIGTERM), nothing said.
RunEnded stopped(int exitCode);
// The run could not start; the sentence says why.
RunEnded notStarted(int exitCode, std::string sentence);
// An input or output operation failed with error `number` at `site`: the
// message, and where `what` is given, the sentence
// "callwright: <what>: <why> (DOS error N, <name>)." (without ": <why>"
// when `why` is empty).
RunEnded ioFailed(int number, IoSite site, std::string_view what = {}, std::string_view why = {});

// A start with less free memory than a run needs (on DOS, before anything
// is drawn) ends as running out of memory does, with this sentence in
// place of its own: "callwright: too little memory for a run: it needs N
// KB of free conventional memory, and there were M KB (runtime error 203,
// heap overflow)." (the need in bytes rounded up to KB, what there was
// rounded down). Made in `out`, as the heap is not ready then; cut to fit.
std::string_view tooLittleMemorySentence(std::span<char> out, std::uint32_t hadBytes,
                                         std::uint32_t neededBytes);

// Ends the run with this outcome; never returns. Where the build has
// exceptions, by throwing it, so that a file being written is tidied on the
// way out and main() gives the terminal back; a build without them (the
// browser's and DOS's) ends at once through its system's endRunAtOnce.
[[noreturn]] void endRun(const RunEnded& end);
// Defined by the main() of each build without exceptions.
[[noreturn]] void endRunAtOnce(const RunEnded& end);

// Runs `step`; the exit code of the run's end if the step ended it. In a
// build without exceptions an end never comes back here, so there is
// nothing to catch.
template <typename Step>
std::optional<int> exitCodeIfEnded(Step step) {
#if defined(__cpp_exceptions)
  try {
    step();
  } catch (const RunEnded& end) {
    return end.exitCode();
  }
#else
  step();
#endif
  return std::nullopt;
}

// "Runtime error NNN at SSSS:OOOO." followed by CR LF.
std::string runtimeErrorMessage(int errorNumber, IoSite site);

// The error's name as DOS gives it ("access denied"), for the numbers the
// run can end with.
std::string_view dosErrorName(int errorNumber);

// Ends the run with the run-time error message when errorNumber is not 0.
void checkIo(int errorNumber, IoSite site);
// The same, with a sentence for standard error that names what could not
// be done and why: "callwright: <what>: <why> (DOS error N, <name>)."
void checkIo(int errorNumber, IoSite site, std::string_view what, std::string_view why);

}  // namespace callwright::errors
