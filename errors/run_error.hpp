// The run's errors, as DOS users know them: the error numbers and their
// names, the run-time error message with the address of the operation
// that failed, the sentence in words, and the end of the run that carries
// them to main(). Every layer above speaks of its failures in these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace callwright::errors {

// Thrown to end the run early. main() catches it, gives the terminal back,
// prints the message (if any) on standard output, the sentence that says
// it in words (if any) on standard error, and exits with the code.
class RunEnded {
 public:
  RunEnded(int exitCode, std::string message, std::string sentence = {})
      : exitCode_(exitCode), message_(std::move(message)), sentence_(std::move(sentence)) {}
  int exitCode() const { return exitCode_; }
  const std::string& message() const { return message_; }
  const std::string& sentence() const { return sentence_; }

 private:
  int exitCode_;
  std::string message_;
  std::string sentence_;
};

// The error numbers, as DOS users know them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kFileAccessDenied = 5;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kHeapOverflow = 203;      // out of memory
inline constexpr int kOtherSystemError = 162;  // any system error without a DOS counterpart

// Each operation that can fail has its own fixed address in the message, so
// that a user's report says where the run stopped.
struct IoSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Exit codes that are not run-time error numbers.
inline constexpr int kExitBreak = 255;
inline constexpr int kExitTerminalLost = 129;  // as for SIGHUP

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
