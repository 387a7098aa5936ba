// The terminal on a POSIX system: the controlling terminal in raw mode,
// its bytes turned into keys, the cell screen painted on it, and the modes
// given back exactly as they were found on every way out, crashes included.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "records/uninterrupted.hpp"
#include "terminal/device.hpp"
#include "terminal/locale_posix.hpp"
#include "terminal/signals_posix.hpp"
#include "terminal/terminal_rules.hpp"
#include "vt/character_set.hpp"
#include "vt/renderer.hpp"

namespace callwright::terminal {

using console::Screen;

namespace {

// What it takes to give the terminal back, for the restore actions, which a
// signal handler may run.
int gTerminalFd = -1;
termios gFoundModes{};
termios gRawModes{};

void restoreModes() {
  uninterrupted([] { return ::tcsetattr(gTerminalFd, TCSANOW, &gFoundModes); });
}

// Nothing typed for the program is left for whoever reads the terminal
// next (a shell would run a typed-ahead password as a command).
void discardInput() {
  uninterrupted([] { return ::tcflush(gTerminalFd, TCIFLUSH); });
}

// Whether the terminal was asked for the PC's cursor shape, which goes back
// with the colours.
bool gCursorShaped = false;
// A terminal found on the standard streams shares its open file with the
// program that started this one: its flags go back as they were found.
int gSharedFlags = -1;
void restoreSharedFlags() {
  ::fcntl(gTerminalFd, F_SETFL, gSharedFlags);
}

void resetPen() {
  // Default colours for whatever comes after us, and a visible cursor in
  // the terminal's own shape (DECSCUSR 0).
  static const char kReset[] = "\x1b[0m\x1b[?25h\x1b[0 q";
  const std::size_t length = sizeof kReset - 1 - (gCursorShaped ? 0 : 5);
  [[maybe_unused]] ssize_t ignored = ::write(gTerminalFd, kReset, length);
}

termios rawModes(termios modes) {
  // Input: Ctrl-S and Ctrl-Q reach us instead of pausing output (IXON); CR
  // is not turned into LF or dropped (ICRNL, INLCR, IGNCR); all eight bits
  // of each byte arrive (ISTRIP).
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  // Output: bytes go out as sent; the renderer sends CR and LF itself.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Local: no echo (the console echoes), a byte at a time (no ICANON), no
  // Ctrl-V or Ctrl-O handling by the driver (IEXTEN). ISIG on, whatever was
  // found: the interrupt key is the PC's Ctrl-Break.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  modes.c_lflag |= ISIG;
  // Of the signal keys only the interrupt key works, and it is Ctrl-C on
  // every terminal: suspend and quit are ordinary keys, ignored by the line
  // editor.
  modes.c_cc[VINTR] = 0x03;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
  modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  // read() returns as soon as one byte is there.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// 0 by 0 when the line reports no size: then it is taken as it comes.
WindowSize windowSize(int fd) {
  winsize size{};
  if (uninterrupted([&] { return ::ioctl(fd, TIOCGWINSZ, &size); }) != 0) return {};
  return {size.ws_col, size.ws_row};
}

// Whether the terminal took the raw modes: a console that reports success
// and keeps its echo would show the password.
bool tookModes(int fd, const termios& wanted) {
  termios now{};
  if (uninterrupted([&] { return ::tcgetattr(fd, &now); }) != 0) return false;
  const tcflag_t input = IXON | ICRNL | INLCR | IGNCR | ISTRIP;
  const tcflag_t local = ECHO | ICANON | IEXTEN | ISIG;
  return (now.c_iflag & input) == (wanted.c_iflag & input) &&
         (now.c_oflag & OPOST) == (wanted.c_oflag & OPOST) &&
         (now.c_lflag & local) == (wanted.c_lflag & local) &&
         now.c_cc[VINTR] == wanted.c_cc[VINTR] && now.c_cc[VMIN] == wanted.c_cc[VMIN] &&
         now.c_cc[VTIME] == wanted.c_cc[VTIME];
}

// How long the end of a run waits for a terminal that does not read.
constexpr int kGiveUpAfter = 200;  // milliseconds

}  // namespace

namespace {

// Back from a stop: the raw modes again, and everything painted again at
// whatever size the window has now.
void takeBackAfterStop(int fd) {
  if (!signals::takeContinued()) return;
  uninterrupted([&] { return ::tcsetattr(fd, TCSANOW, &gRawModes); });
  signals::noteResized();
}

// The controlling terminal in raw mode, and the signals that reach it.
class PosixTerminal final : public Device {
 public:
  PosixTerminal(int fd, const vt::TerminalTraits& traits, bool breakIsAKey)
      : fd_(fd), breakIsAKey_(breakIsAKey), characters_(traits.characters), renderer_(traits) {}
  ~PosixTerminal() override {
    giveBack();
    ::close(fd_);
  }

  vt::CharacterSet characters() const override { return characters_; }
  WindowSize size() override { return windowSize(fd_); }

  void show(const Screen& screen) override {
    std::string frame = renderer_.frame(screen);
    if (!frame.empty()) writeAll(frame);  // the whole frame in one write
  }
  void forgetShown(WindowSize size) override {
    renderer_.invalidate();
    renderer_.setTerminalWidth(size.columns);
  }
  void showNotice(const std::string& text) override { writeAll(renderer_.notice(text)); }
  void showLast(const Screen& screen, WindowSize size) override {
    writeAll(renderer_.clippedFrame(screen, size.columns, size.rows));
  }
  bool askToGrow(WindowSize size) override {
    writeAll(growRequest(size));
    return true;
  }

  // Until bytes are typed, a signal handler runs, or the time passes.
  std::vector<Event> wait(std::optional<Millis> timeout) override {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
    int ready = ::poll(fds, 2, timeout ? static_cast<int>(timeout->count()) : -1);
    if (ready < 0 && errno != EINTR) throw errors::ended(errors::End::kTerminalLost);
    if (ready <= 0) return {};
    if (fds[1].revents & POLLIN) signals::drainWake();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return {};
    char bytes[4096];
    ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
    // End of input or a read error: the terminal has gone away.
    if (n <= 0) throw errors::ended(errors::End::kTerminalLost);
    // Ctrl-C read as a key is the break, as the signal is: the run ends at
    // once, and what came with it is dropped, as the terminal drops it then.
    if (breakIsAKey_ && std::memchr(bytes, 0x03, static_cast<std::size_t>(n)) != nullptr) {
      ::raise(SIGINT);
      return {};
    }
    return {Event{Event::Kind::kBytes, std::string(bytes, static_cast<std::size_t>(n))}};
  }
  bool takeResized() override {
    takeBackAfterStop(fd_);
    return signals::takeResized();
  }
  bool breakPressed() override { return signals::breakPressed(); }
  bool takeBreak() override {
    if (!signals::breakPressed()) return false;
    signals::clearBreak();
    return true;
  }
  int stopCode() override {
    int stop = signals::stopSignal();
    return stop != 0 ? 128 + stop : 0;
  }
  void dropTyped() override {
    uninterrupted([&] { return ::tcflush(fd_, TCIFLUSH); });
  }
  void ending() override { ending_ = true; }
  void giveBack() override { signals::runRestoreActions(); }

  console::Date currentDate() override {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
  }
  console::OsVersion osVersion() override {
    utsname name{};
    if (::uname(&name) != 0) return {};
    return versionFromRelease(name.release);
  }

 private:
  void writeAll(const std::string& bytes);

  int fd_;
  bool breakIsAKey_;  // no controlling terminal: Ctrl-C comes as a byte
  vt::CharacterSet characters_;
  vt::Renderer renderer_;
  bool ending_ = false;  // a terminal that does not read is not waited for
};

void PosixTerminal::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      throw errors::ended(errors::End::kTerminalLost);
    // The terminal reads no more for now. Wait until it does; but once the
    // run is to end, what it cannot take within a moment is given up.
    bool endingNow = ending_ || signals::breakPressed() || signals::stopSignal();
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {signals::wakeFd(), POLLIN, 0}};
    int ready = ::poll(fds, 2, endingNow ? kGiveUpAfter : -1);
    if (ready < 0 && errno != EINTR) throw errors::ended(errors::End::kTerminalLost);
    if (ready == 0) return;
    if (fds[1].revents & POLLIN) signals::drainWake();
    if (fds[0].revents & (POLLERR | POLLHUP)) throw errors::ended(errors::End::kTerminalLost);
  }
}

// The first standard stream that is a terminal open for reading and
// writing, or -1.
int standardTerminal() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    int flags = ::fcntl(fd, F_GETFL);
    if (::isatty(fd) && flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return fd;
  }
  return -1;
}

#if defined(CALLWRIGHT_LINUX_EXTRAS) && defined(__linux__)
constexpr bool kSeesWhoWaits = true;

// What /proc/PID/stat says of a process ("pid (name) state ppid pgrp
// session tty_nr tpgid ..."): false if it cannot be read.
struct ProcessFacts {
  long parent = 0;
  long group = 0;
  long session = 0;
  long terminal = 0;    // its controlling terminal's number, 0 for none
  long foreground = 0;  // that terminal's foreground process group
};
bool readFacts(const std::string& pid, ProcessFacts& facts) {
  std::string path = "/proc/" + pid + "/stat";
  int stat = uninterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (stat < 0) return false;
  char buffer[1024];
  ssize_t n = uninterrupted([&] { return ::read(stat, buffer, sizeof buffer - 1); });
  ::close(stat);
  if (n <= 0) return false;
  buffer[n] = '\0';
  // After the name (which may hold anything, ")" too) and the state.
  const char* rest = std::strrchr(buffer, ')');
  if (rest == nullptr || std::strlen(rest) < 4) return false;
  char* at = const_cast<char*>(rest + 4);
  long* fields[] = {&facts.parent, &facts.group, &facts.session, &facts.terminal,
                    &facts.foreground};
  for (long* field : fields) {
    char* end = nullptr;
    *field = std::strtol(at, &end, 10);
    if (end == at) return false;
    at = end;
  }
  return true;
}

// Whether the program that started this one holds the terminal's
// foreground and so waits for it: su -c and setsid -w start a command in a
// session of its own, with no controlling terminal, and wait for it, and
// the shell behind them waits too; no one else reads the keys. The
// starter is the first ancestor outside this session (a shell su started
// here, which waits for this program, is passed over): its controlling
// terminal must be this one, and its process group the one the terminal
// reads for.
bool startedByTheForeground(int fd) {
  struct stat terminal {};
  ProcessFacts own;
  if (::fstat(fd, &terminal) != 0 || !readFacts("self", own)) return false;
  ProcessFacts starter = own;
  for (int depth = 0; depth < 64 && starter.session == own.session; ++depth) {
    if (starter.parent <= 0 || !readFacts(std::to_string(starter.parent), starter)) return false;
  }
  // The kernel's number of a device: major in bits 8-15, minor in bits
  // 0-7 and 20-31.
  auto number = static_cast<unsigned long>(starter.terminal);
  unsigned long major = (number >> 8) & 0xFF;
  unsigned long minor = (number & 0xFF) | ((number >> 12) & 0xFFF00);
  return starter.session != own.session && starter.group > 0 &&
         starter.foreground == starter.group && major == ::major(terminal.st_rdev) &&
         minor == ::minor(terminal.st_rdev);
}
#else
// Without Linux's view of another process, nobody is known to wait.
constexpr bool kSeesWhoWaits = false;
bool startedByTheForeground(int) {
  return false;
}
#endif

// With no controlling terminal, the terminal on the standard streams, if
// the program that started this one holds it (startedByTheForeground): a
// copy of the descriptor, whose open file, and so whose flags, it shares.
// Without a controlling terminal no hang-up or job-control signal comes
// from it: a hang-up is seen as the end of its input, and Ctrl-C and
// Ctrl-Z are keys in raw mode anyway.
int sharedTerminal(StartRefusal& refusal) {
  int found = standardTerminal();
  if (found < 0) {
    refusal = {noTerminalSentence(), 1};
    return -1;
  }
  if (!startedByTheForeground(found)) {
    refusal = {noControllingTerminalSentence(kSeesWhoWaits), 1};
    return -1;
  }
  int fd = ::fcntl(found, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) refusal = {cannotSetUpSentence(std::strerror(errno)), 1};
  return fd;
}

}  // namespace

std::unique_ptr<Device> openDevice(StartRefusal& refusal) {
  // A terminal that cannot place the cursor would smear the screens into
  // one another, and one that echoes by itself (Emacs's shell) would show
  // the password: refused before anything is sent or changed.
  if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
    refusal = {dumbTerminalSentence(), 1};
    return {};
  }
  // The console is the controlling terminal itself, whatever standard
  // output is, so standard output stays free for the run-time error
  // message. Writes never wait on a terminal that stops reading (a frozen
  // link): the run must still end when asked to.
  int fd =
      uninterrupted([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    refusal = {cannotSetUpSentence(std::strerror(errno)), 1};
    return {};
  }
  bool shared = false;
  if (fd < 0 && errno == ENXIO) {
    // No controlling terminal (su -c, setsid): perhaps one on the
    // standard streams.
    fd = sharedTerminal(refusal);
    if (fd < 0) return {};
    shared = true;
  }
  if (fd < 0 || !::isatty(fd)) {
    if (fd >= 0) ::close(fd);
    refusal = {noTerminalSentence(), 1};
    return {};
  }
  termios found{};
  if (uninterrupted([&] { return ::tcgetattr(fd, &found); }) != 0 || !signals::install()) {
    refusal = {cannotSetUpSentence(std::strerror(errno)), 1};
    ::close(fd);
    return {};
  }
  gTerminalFd = fd;
  if (shared) {
    // Writes must not wait on a terminal that stops reading: the shared
    // open file is made non-blocking for the run, and given back after.
    gSharedFlags = ::fcntl(fd, F_GETFL);
    if (gSharedFlags < 0 || !signals::pushRestore(restoreSharedFlags) ||
        ::fcntl(fd, F_SETFL, gSharedFlags | O_NONBLOCK) != 0) {
      signals::runRestoreActions();
      ::close(fd);
      refusal = {cannotSetUpSentence(std::strerror(errno)), 1};
      return {};
    }
  }
  gFoundModes = found;
  gRawModes = rawModes(found);
  // Without a controlling terminal the interrupt key would signal the
  // terminal's foreground, the program that started this one (su): Ctrl-C
  // is read as a key instead.
  if (shared) gRawModes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  // discardInput runs before the modes go back.
  bool restorable = signals::pushRestore(restoreModes) && signals::pushRestore(discardInput);
  // TCSANOW keeps what the user typed ahead (TCSAFLUSH would drop it) and
  // never waits for output to drain.
  if (!restorable ||
      uninterrupted([] { return ::tcsetattr(gTerminalFd, TCSANOW, &gRawModes); }) != 0 ||
      !tookModes(fd, gRawModes)) {
    signals::runRestoreActions();
    ::close(fd);
    refusal = {cannotSetUpSentence("it did not take the modes that keep typing unseen"), 1};
    return {};
  }
  const vt::TerminalTraits traits =
      terminalTraits(characterSetForLocale(), std::getenv("TERM"), std::getenv("COLORTERM"));
  gCursorShaped = traits.pcCursor;
  if (!signals::pushRestore(resetPen)) {
    signals::runRestoreActions();
    ::close(fd);
    refusal = {cannotSetUpSentence("too many changes to give back"), 1};
    return {};
  }
  return std::make_unique<PosixTerminal>(fd, traits, shared);
}

}  // namespace callwright::terminal
