// The terminal on a POSIX system: the controlling terminal in raw mode,
// its bytes turned into keys, the cell screen painted on it, and the modes
// given back exactly as they were found on every way out, crashes included.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__) && __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#ifdef PR_SET_DUMPABLE
#define CALLWRIGHT_NOT_DUMPABLE 1
#endif
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "console/run_error.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_rules.hpp"

namespace callwright::terminal {

using console::kExitTerminalLost;
using console::KeyDecoder;
using console::RunEnded;
using console::Screen;

namespace {

// State that signal handlers touch: flags, a pipe that wakes the key wait,
// and what it takes to give the terminal back.
volatile sig_atomic_t gBreakPressed = 0;
volatile sig_atomic_t gStopSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
int gWakePipe[2] = {-1, -1};

int gTerminalFd = -1;
termios gFoundModes{};
termios gRawModes{};

// Restore actions, pushed as each change to the terminal is made and run in
// reverse. Each is async-signal-safe, so a crash handler can run them too.
using RestoreAction = void (*)();
RestoreAction gRestoreActions[5];
volatile sig_atomic_t gRestoreCount = 0;

// Every signal held off while the stack changes, so that a handler never
// sees it half-changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

void pushRestore(RestoreAction action) {
  SignalsHeld held;
  gRestoreActions[gRestoreCount] = action;
  gRestoreCount = gRestoreCount + 1;
}

// Runs once: whoever comes first (the normal end or a crash) takes them all.
void runRestoreActions() {
  int count = 0;
  {
    SignalsHeld held;
    count = gRestoreCount;
    gRestoreCount = 0;
  }
  for (int n = count; n > 0; --n) gRestoreActions[n - 1]();
}

void restoreModes() {
  ::tcsetattr(gTerminalFd, TCSANOW, &gFoundModes);
}

// Nothing typed for the program is left for whoever reads the terminal
// next (a shell would run a typed-ahead password as a command).
void discardInput() {
  ::tcflush(gTerminalFd, TCIFLUSH);
}

void resetPen() {
  // Default colours for whatever comes after us, and a visible cursor.
  static const char kReset[] = "\x1b[0m\x1b[?25h";
  [[maybe_unused]] ssize_t ignored = ::write(gTerminalFd, kReset, sizeof kReset - 1);
}

void wake() {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(gWakePipe[1], &byte, 1);
  errno = saved;
}

void onBreak(int) {
  gBreakPressed = 1;
  wake();
}

void onStop(int signalNumber) {
  gStopSignal = signalNumber;
  wake();
}

void onResize(int) {
  gResized = 1;
  wake();
}

// Back from a stop: whoever had the terminal meanwhile may have changed its
// modes and its screen.
void onContinue(int) {
  gContinued = 1;
  wake();
}

// A crash: give the terminal back, then die of the same signal.
void onCrash(int signalNumber) {
  runRestoreActions();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal wakes the key wait
  ::sigaction(signalNumber, &action, nullptr);
}

// Every signal whose default action ends the program, but for those the run
// handles itself: each gives the terminal back, then ends the program by the
// same signal.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,
                              SIGQUIT, SIGTRAP,   SIGSYS,  SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#if defined(SIGIO) && SIGIO != SIGPOLL
  signals.push_back(SIGIO);
#endif
#ifdef SIGRTMIN
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
#endif
  return signals;
}

void installSignalHandlers() {
  handle(SIGINT, onBreak);
  handle(SIGTERM, onStop);
  handle(SIGHUP, onStop);
  handle(SIGWINCH, onResize);
  handle(SIGCONT, onContinue);
  sigset_t handled;
  sigemptyset(&handled);
  for (int own : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT}) sigaddset(&handled, own);
  for (int ending : endingSignals()) {
    handle(ending, onCrash);
    sigaddset(&handled, ending);
  }
  // A parent may have blocked them; blocked, Ctrl-C and SIGTERM would do
  // nothing and a crash would not give the terminal back.
  ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // A file-size limit must show as a disk write error, not kill the run.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);  // suspend is off, as the PC has no such thing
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

KeyDecoder::Millis now() {
  return std::chrono::duration_cast<KeyDecoder::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// 0 by 0 when the line reports no size: then it is taken as it comes.
WindowSize windowSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

// Whether the terminal took the raw modes: a console that reports success
// and keeps its echo would show the password.
bool tookModes(int fd, const termios& wanted) {
  termios now{};
  if (::tcgetattr(fd, &now) != 0) return false;
  const tcflag_t input = IXON | ICRNL | INLCR | IGNCR | ISTRIP;
  const tcflag_t local = ECHO | ICANON | IEXTEN | ISIG;
  return (now.c_iflag & input) == (wanted.c_iflag & input) &&
         (now.c_oflag & OPOST) == (wanted.c_oflag & OPOST) &&
         (now.c_lflag & local) == (wanted.c_lflag & local) &&
         now.c_cc[VINTR] == wanted.c_cc[VINTR] && now.c_cc[VMIN] == wanted.c_cc[VMIN] &&
         now.c_cc[VTIME] == wanted.c_cc[VTIME];
}

void drainWakePipe() {
  char drain[64];
  while (::read(gWakePipe[0], drain, sizeof drain) > 0) {
  }
}

// How long the end of a run waits for a terminal that does not read.
constexpr int kGiveUpAfter = 200;  // milliseconds

// The wake-up pipe: both ends closed on exec, neither ever blocks.
bool openWakePipe() {
  if (::pipe(gWakePipe) != 0) return false;
  for (int fd : gWakePipe) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return false;
  }
  return true;
}

}  // namespace

struct Terminal::Device {
  int fd;
};

std::optional<Terminal::Refusal> Terminal::open() {
  // A terminal that cannot place the cursor would smear the screens into
  // one another, and one that echoes by itself (Emacs's shell) would show
  // the password: refused before anything is sent or changed.
  if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0)
    return Refusal{dumbTerminalSentence(), 1};
  // The console is the controlling terminal itself, whatever standard
  // output is, so standard output stays free for the run-time error message.
  // The run holds a password: no core file may keep it.
  rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
#ifdef CALLWRIGHT_NOT_DUMPABLE
  // A core piped to a handler ignores that limit; not dumpable, the
  // program gives a core to no one, and no other process of the user may
  // read its memory.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  // Writes never wait on a terminal that stops reading (a frozen link): the
  // run must still end when asked to.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE))
    return Refusal{cannotSetUpSentence(std::strerror(errno)), 1};
  if (fd < 0 || !::isatty(fd)) {
    if (fd >= 0) ::close(fd);
    return Refusal{noTerminalSentence(), 1};
  }
  termios found{};
  if (::tcgetattr(fd, &found) != 0 || !openWakePipe()) {
    std::string sentence = cannotSetUpSentence(std::strerror(errno));
    ::close(fd);
    return Refusal{sentence, 1};
  }
  gTerminalFd = fd;
  gFoundModes = found;
  installSignalHandlers();
  gRawModes = rawModes(found);
  pushRestore(restoreModes);
  pushRestore(discardInput);  // runs before the modes go back
  // TCSANOW keeps what the user typed ahead (TCSAFLUSH would drop it) and
  // never waits for output to drain.
  if (::tcsetattr(fd, TCSANOW, &gRawModes) != 0 || !tookModes(fd, gRawModes)) {
    runRestoreActions();
    ::close(fd);
    return Refusal{cannotSetUpSentence("it did not take the modes that keep typing unseen"), 1};
  }
  pushRestore(resetPen);
  device_ = std::make_unique<Device>(Device{fd});
  if (auto refusal = waitForRoom()) {
    runRestoreActions();
    ::close(fd);
    device_.reset();
    return refusal;
  }
  console::CharacterSet characters = characterSetForLocale();
  decoder_ = KeyDecoder(characters);
  renderer_ = console::Renderer({characters, erasesWithBackground(std::getenv("TERM"))});
  renderer_.setTerminalWidth(windowSize(fd).columns);
  return std::nullopt;
}

std::optional<Terminal::Refusal> Terminal::waitForRoom() {
  WindowSize size = windowSize(device_->fd);
  if (fitsTheScreen(size)) return std::nullopt;
  // Many terminals grow at once when asked; give them a moment to answer
  // with a resize before the notice is shown.
  constexpr auto kGrowWait = std::chrono::milliseconds(250);
  auto noticeAt = std::chrono::steady_clock::now() + kGrowWait;
  bool noticeShown = false;
  try {
    writeAll(growRequest(size));
    for (;;) {
      if (gBreakPressed) {
        gBreakPressed = 0;
        // Nothing of the program stays in the window.
        if (noticeShown) writeAll("\x1b[0m\x1b[2J\x1b[H");
        return Refusal{tooSmallSentence(size), 1};
      }
      if (gStopSignal) return Refusal{"", 128 + gStopSignal};
      if (gContinued) {
        gContinued = 0;
        ::tcsetattr(device_->fd, TCSANOW, &gRawModes);
        gResized = 1;
      }
      if (gResized) {
        gResized = 0;
        size = windowSize(device_->fd);
        if (fitsTheScreen(size)) return std::nullopt;
        if (noticeShown) writeAll("\x1b[0m\x1b[2J\x1b[H" + tooSmallNotice(size));
      }
      int timeout = -1;
      if (!noticeShown) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            noticeAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          writeAll("\x1b[0m\x1b[2J\x1b[H" + tooSmallNotice(size));
          noticeShown = true;
          continue;
        }
        timeout = static_cast<int>(left.count());
      }
      pollfd fds[2] = {{device_->fd, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
      if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return Refusal{"", kExitTerminalLost};
      if (fds[1].revents & POLLIN) drainWakePipe();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        // What is typed at the notice is not for the interview.
        char bytes[256];
        ssize_t n = ::read(device_->fd, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
          return Refusal{"", kExitTerminalLost};
      }
    }
  } catch (const RunEnded& end) {
    return Refusal{"", end.exitCode()};
  }
}

Terminal::Terminal() = default;

Terminal::~Terminal() {
  if (device_ == nullptr) return;
  runRestoreActions();
  ::close(device_->fd);
  device_.reset();
}

void Terminal::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(device_->fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) throw RunEnded(kExitTerminalLost, "");
    // The terminal reads no more for now. Wait until it does; but once the
    // run is to end, what it cannot take within a moment is given up.
    bool ending = ending_ || gBreakPressed || gStopSignal;
    pollfd fds[2] = {{device_->fd, POLLOUT, 0}, {gWakePipe[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, ending ? kGiveUpAfter : -1);
    if (ready < 0 && errno != EINTR) throw RunEnded(kExitTerminalLost, "");
    if (ready == 0) return;
    if (fds[1].revents & POLLIN) drainWakePipe();
    if (fds[0].revents & (POLLERR | POLLHUP)) throw RunEnded(kExitTerminalLost, "");
  }
}

void Terminal::present(const Screen& screen) {
  if (tooSmall_) return;
  std::string frame = renderer_.frame(screen);
  if (!frame.empty()) writeAll(frame);  // the whole frame in one write
}

void Terminal::handleResize(const Screen& screen) {
  gResized = 0;
  WindowSize size = windowSize(device_->fd);
  renderer_.invalidate();
  renderer_.setTerminalWidth(size.columns);
  if (!fitsTheScreen(size)) {
    // Painted again at each resize: the notice tells the window's size.
    writeAll("\x1b[0m\x1b[2J\x1b[H" + tooSmallNotice(size));
    tooSmall_ = true;
    decoder_.reset();
    return;
  }
  tooSmall_ = false;
  present(screen);
}

std::optional<std::uint8_t> Terminal::readKey(const Screen& screen) {
  for (;;) {
    if (gBreakPressed || gStopSignal) return std::nullopt;
    if (gContinued) {
      gContinued = 0;
      ::tcsetattr(device_->fd, TCSANOW, &gRawModes);
      gResized = 1;  // repaint everything, at whatever size the window has now
    }
    if (gResized) {
      handleResize(screen);
      continue;
    }
    if (auto key = decoder_.next(now())) return key;
    // Keys that came together are taken together: the screen is shown once
    // for the lot, before waiting for more.
    present(screen);
    auto wait = decoder_.waitTime(now());
    pollfd fds[2] = {{device_->fd, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, wait ? static_cast<int>(wait->count()) : -1);
    if (ready < 0 && errno != EINTR) throw RunEnded(kExitTerminalLost, "");
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) drainWakePipe();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[4096];
      ssize_t n = ::read(device_->fd, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of input or a read error: the terminal has gone away.
      if (n <= 0) throw RunEnded(kExitTerminalLost, "");
      // Keys pressed while the notice hides the screen are not for the
      // question behind it.
      if (tooSmall_) continue;
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), now());
    }
  }
}

void Terminal::checkSignals() {
  if (gStopSignal) throw RunEnded(128 + gStopSignal, "");
}

bool Terminal::takeBreak() {
  if (!gBreakPressed) return false;
  gBreakPressed = 0;
  ending_ = true;  // what follows is the "^C" of the run's end
  return true;
}

void Terminal::discardPendingKeys() {
  ::tcflush(device_->fd, TCIFLUSH);
  decoder_.reset();
}

console::Date Terminal::currentDate() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

console::OsVersion Terminal::osVersion() {
  utsname name{};
  if (::uname(&name) != 0) return {};
  return versionFromRelease(name.release);
}

void Terminal::finish(const Screen& screen) {
  ending_ = true;
  // Whatever the window's size now: the notice goes, and the last screen
  // shows as far as the window has room.
  try {
    if (tooSmall_) {
      WindowSize size = windowSize(device_->fd);
      writeAll(renderer_.clippedFrame(screen, size.columns, size.rows));
    } else {
      present(screen);
    }
  } catch (const RunEnded&) {
    // The terminal is gone; there is nothing left to show it on.
  }
  runRestoreActions();
}

}  // namespace callwright::terminal
