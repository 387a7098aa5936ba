// Runs the real callwright binary in a pseudo-terminal and reads the screen
// through libvterm, as a user's terminal would show it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/vterm_view.hpp"

namespace callwright::testing {

// Whose controlling terminal the pty is. Without one, the program still
// has the pty on its standard streams, as su -c and setsid give it.
enum class ControllingTerminal {
  kThePty,
  kNoneStarterWaits,  // its starter holds the pty's foreground and waits (su -c, setsid -w)
  kNoneStarterAway,   // nobody it knows holds the pty (setsid without -w)
};

struct LaunchOptions {
  std::filesystem::path directory = {};
  int columns = 80;
  int rows = 25;
  std::vector<std::string> arguments = {};
  std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  std::optional<rlim_t> fileSizeLimit = {};
  bool captureStdout = false;             // standard output into a pipe of ours, not the terminal
  std::filesystem::path stdoutFile = {};  // or into this file
  std::filesystem::path stderrFile = {};  // standard error into this file, not the terminal
  bool withoutTerminal = false;           // no controlling terminal at all; stdio on pipes
  ControllingTerminal controlling = ControllingTerminal::kThePty;
  std::optional<uid_t> user = {};           // run as this user (and its group 65534)
  std::vector<std::string> wrapper = {};    // a command that runs the binary (valgrind ...)
  bool growsOnRequest = false;              // the window takes xterm's resize request
  void (*adjustModes)(termios&) = nullptr;  // the modes the program finds, from the pty's own
  std::vector<int> blockedSignals = {};     // blocked by the parent, inherited over exec
  std::optional<rlim_t> coreLimit = {};
  std::filesystem::path binary = {};  // another build of the program (an installed one)
};

class PtySession {
 public:
  explicit PtySession(const LaunchOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void type(std::string_view bytes);
  // Reads the terminal until the condition holds; false after the time-out.
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForText(int column, int row, const std::string& utf8,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until the program ends; its exit code, 128 + signal if killed, or
  // -1 after the time-out.
  int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same, reading nothing meanwhile: a terminal that has stopped reading.
  int waitForExitUnread(std::chrono::milliseconds timeout);
  // Reads the terminal until the program has read every byte typed.
  bool waitUntilTaken(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever arrives within the given quiet time.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));

  // What the terminal shows; 1-based columns and rows, as the program counts.
  const VtermView& view() const { return view_; }
  ShownCell cell(int column, int row) const { return view_.cell(column, row); }
  std::string rowText(int row) const { return view_.rowText(row); }
  std::string textAt(int column, int row, int length) const {
    return view_.textAt(column, row, length);
  }
  std::pair<int, int> cursor() const { return view_.cursor(); }
  const std::string& output() const { return output_; }  // every byte the program sent
  const std::string& capturedStdout() const { return stdout_; }

  termios modes() const;  // the terminal's modes as the program left them
  termios initialModes() const { return initial_; }
  void setModes(const termios& modes);
  // Writes bytes into the emulator as if the terminal had received them.
  void emulatorFeed(std::string_view bytes) { view_.feed(bytes); }
  void resize(int columns, int rows);
  void signal(int signalNumber);
  // SIGSTOP, returning once the program has stopped (SIGCONT goes on).
  void stop();
  void closeTerminal();  // the window goes away
  bool running() const { return status_ < 0; }
  pid_t pid() const { return pid_; }  // the process started (the wrapper, if any)

 private:
  bool pump(std::chrono::milliseconds wait);
  // As a terminal that grows when asked: CSI 8 ; rows ; columns t.
  void answerGrowRequests();
  void reap(bool block);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;  // exit code once reaped
  int stdioPipe_ = -1;
  int stdoutPipe_ = -1;
  std::string stdout_;
  VtermView view_;
  termios initial_{};
  std::string output_;
  bool growsOnRequest_ = false;
  std::size_t scanned_ = 0;  // how much of the output was searched for requests
};

// The byte strings of the keys a user presses.
namespace keys {
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kEscape = "\x1b";
inline constexpr const char* kCtrlC = "\x03";
}  // namespace keys

// Path of the binary under test.
std::filesystem::path binaryPath();

}  // namespace callwright::testing
