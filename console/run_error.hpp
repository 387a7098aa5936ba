// The run-time error path: every console and file operation leaves an error
// number, and checkIo ends the run on any number but 0.
#pragma once

#include <cstdint>
#include <string>

namespace callwright::console {

// Thrown to end the run early. main() catches it, gives the terminal back,
// prints the message (if any) on standard output and exits with the code.
class RunEnded {
 public:
  RunEnded(int exitCode, std::string message) : exitCode_(exitCode), message_(std::move(message)) {}
  int exitCode() const { return exitCode_; }
  const std::string& message() const { return message_; }

 private:
  int exitCode_;
  std::string message_;
};

// Each operation that can fail has its own fixed address in the message, so
// that a user's report says where the run stopped.
struct IoSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

inline constexpr IoSite kCreateScriptSite{0x0001, 0x0042};
inline constexpr IoSite kReserveScriptSite{0x0001, 0x0061};
inline constexpr IoSite kWriteScriptLineSite{0x0001, 0x0086};
inline constexpr IoSite kCloseScriptSite{0x0001, 0x00C5};
inline constexpr IoSite kReplaceScriptSite{0x0001, 0x00F3};

// Exit codes that are not run-time error numbers.
inline constexpr int kExitBreak = 255;
inline constexpr int kExitTerminalLost = 129;  // as for SIGHUP

// "Runtime error NNN at SSSS:OOOO." followed by CR LF.
std::string runtimeErrorMessage(int errorNumber, IoSite site);

// Ends the run with the run-time error message when errorNumber is not 0.
void checkIo(int errorNumber, IoSite site);

}  // namespace callwright::console
