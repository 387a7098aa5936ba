// The terminal on a POSIX system: the controlling terminal in raw mode,
// its bytes turned into keys, the cell screen painted on it, and the modes
// given back exactly as they were found on every way out, crashes included.
#include <fcntl.h>
#include <poll.h>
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

#include "console/key_decoder.hpp"
#include "console/renderer.hpp"
#include "console/run_error.hpp"
#include "records/uninterrupted.hpp"
#include "terminal/locale_posix.hpp"
#include "terminal/signals_posix.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_rules.hpp"

namespace callwright::terminal {

using console::kExitTerminalLost;
using console::KeyDecoder;
using console::RunEnded;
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

void resetPen() {
  // Default colours for whatever comes after us, and a visible cursor.
  static const char kReset[] = "\x1b[0m\x1b[?25h";
  [[maybe_unused]] ssize_t ignored = ::write(gTerminalFd, kReset, sizeof kReset - 1);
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

// What this system keeps of the terminal it runs on.
struct Terminal::State {
  int fd = -1;
  KeyDecoder decoder;
  console::Renderer renderer;
  bool tooSmall = false;  // the notice shows in place of the screen
  bool ending = false;    // the run is ending: a terminal that does not read is not waited for

  // At the start, until the window is at least 80x25 or the user leaves.
  std::optional<Refusal> waitForRoom();
  void writeAll(const std::string& bytes);
  void present(const Screen& screen);
  void handleResize(const Screen& screen);
};

Terminal::Terminal() = default;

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
  int fd =
      uninterrupted([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0 && (errno == EMFILE || errno == ENFILE))
    return Refusal{cannotSetUpSentence(std::strerror(errno)), 1};
  if (fd < 0 || !::isatty(fd)) {
    if (fd >= 0) ::close(fd);
    return Refusal{noTerminalSentence(), 1};
  }
  termios found{};
  if (uninterrupted([&] { return ::tcgetattr(fd, &found); }) != 0 || !signals::install()) {
    std::string sentence = cannotSetUpSentence(std::strerror(errno));
    ::close(fd);
    return Refusal{sentence, 1};
  }
  gTerminalFd = fd;
  gFoundModes = found;
  gRawModes = rawModes(found);
  // discardInput runs before the modes go back.
  bool restorable = signals::pushRestore(restoreModes) && signals::pushRestore(discardInput);
  // TCSANOW keeps what the user typed ahead (TCSAFLUSH would drop it) and
  // never waits for output to drain.
  if (!restorable ||
      uninterrupted([] { return ::tcsetattr(gTerminalFd, TCSANOW, &gRawModes); }) != 0 ||
      !tookModes(fd, gRawModes)) {
    signals::runRestoreActions();
    ::close(fd);
    return Refusal{cannotSetUpSentence("it did not take the modes that keep typing unseen"), 1};
  }
  if (!signals::pushRestore(resetPen)) {
    signals::runRestoreActions();
    ::close(fd);
    return Refusal{cannotSetUpSentence("too many changes to give back"), 1};
  }
  state_.reset(new State);
  state_->fd = fd;
  console::CharacterSet characters = characterSetForLocale();
  state_->decoder = KeyDecoder(characters);
  state_->renderer = console::Renderer({characters, erasesWithBackground(std::getenv("TERM"))});
  if (auto refusal = state_->waitForRoom()) {
    signals::runRestoreActions();
    ::close(fd);
    state_.reset();
    return refusal;
  }
  state_->renderer.setTerminalWidth(windowSize(fd).columns);
  return std::nullopt;
}

namespace {

// Back from a stop: the raw modes again, and everything painted again at
// whatever size the window has now.
void takeBackAfterStop(int fd) {
  if (!signals::takeContinued()) return;
  uninterrupted([&] { return ::tcsetattr(fd, TCSANOW, &gRawModes); });
  signals::noteResized();
}

// The one wait of both loops: until bytes are typed (into `typed`), a
// signal handler runs, or the time-out (-1 for none) passes. False on the
// time-out; ends the run when the terminal has gone away.
bool waitForInput(int fd, int timeout, std::string& typed) {
  typed.clear();
  pollfd fds[2] = {{fd, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
  int ready = ::poll(fds, 2, timeout);
  if (ready < 0 && errno != EINTR) throw RunEnded(kExitTerminalLost, "");
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) signals::drainWake();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char bytes[4096];
    ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // End of input or a read error: the terminal has gone away.
    if (n <= 0) throw RunEnded(kExitTerminalLost, "");
    typed.assign(bytes, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<Terminal::Refusal> Terminal::State::waitForRoom() {
  WindowSize size = windowSize(fd);
  if (fitsTheScreen(size)) return std::nullopt;
  // Many terminals grow at once when asked; give them a moment to answer
  // with a resize before the notice is shown.
  constexpr auto kGrowWait = std::chrono::milliseconds(250);
  auto noticeAt = std::chrono::steady_clock::now() + kGrowWait;
  bool noticeShown = false;
  std::string typed;
  try {
    writeAll(growRequest(size));
    for (;;) {
      if (signals::breakPressed()) {
        signals::clearBreak();
        // Nothing of the program stays in the window.
        if (noticeShown) writeAll(renderer.notice(""));
        return Refusal{tooSmallSentence(size), 1};
      }
      if (int stop = signals::stopSignal()) return Refusal{"", 128 + stop};
      takeBackAfterStop(fd);
      if (signals::takeResized()) {
        size = windowSize(fd);
        if (fitsTheScreen(size)) return std::nullopt;
        if (noticeShown) writeAll(renderer.notice(tooSmallNotice(size)));
      }
      int timeout = -1;
      if (!noticeShown) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            noticeAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          writeAll(renderer.notice(tooSmallNotice(size)));
          noticeShown = true;
          continue;
        }
        timeout = static_cast<int>(left.count());
      }
      // What is typed at the notice is not for the interview.
      waitForInput(fd, timeout, typed);
    }
  } catch (const RunEnded& end) {
    return Refusal{"", end.exitCode()};
  }
}

Terminal::~Terminal() {
  if (state_ == nullptr) return;
  signals::runRestoreActions();
  ::close(state_->fd);
}

void Terminal::State::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) throw RunEnded(kExitTerminalLost, "");
    // The terminal reads no more for now. Wait until it does; but once the
    // run is to end, what it cannot take within a moment is given up.
    bool endingNow = ending || signals::breakPressed() || signals::stopSignal();
    pollfd fds[2] = {{fd, POLLOUT, 0}, {signals::wakeFd(), POLLIN, 0}};
    int ready = ::poll(fds, 2, endingNow ? kGiveUpAfter : -1);
    if (ready < 0 && errno != EINTR) throw RunEnded(kExitTerminalLost, "");
    if (ready == 0) return;
    if (fds[1].revents & POLLIN) signals::drainWake();
    if (fds[0].revents & (POLLERR | POLLHUP)) throw RunEnded(kExitTerminalLost, "");
  }
}

void Terminal::State::present(const Screen& screen) {
  if (tooSmall) return;
  std::string frame = renderer.frame(screen);
  if (!frame.empty()) writeAll(frame);  // the whole frame in one write
}

void Terminal::State::handleResize(const Screen& screen) {
  WindowSize size = windowSize(fd);
  renderer.invalidate();
  renderer.setTerminalWidth(size.columns);
  if (!fitsTheScreen(size)) {
    // Painted again at each resize: the notice tells the window's size.
    writeAll(renderer.notice(tooSmallNotice(size)));
    tooSmall = true;
    decoder.reset();
    return;
  }
  tooSmall = false;
  present(screen);
}

void Terminal::present(const Screen& screen) {
  state_->present(screen);
}

std::optional<std::uint8_t> Terminal::readKey(const Screen& screen) {
  std::string typed;
  for (;;) {
    if (signals::breakPressed() || signals::stopSignal()) return std::nullopt;
    takeBackAfterStop(state_->fd);
    if (signals::takeResized()) {
      state_->handleResize(screen);
      continue;
    }
    if (auto key = state_->decoder.next(now())) return key;
    // Keys that came together are taken together: the screen is shown once
    // for the lot, before waiting for more.
    state_->present(screen);
    auto decoderWait = state_->decoder.waitTime(now());
    int timeout = decoderWait ? static_cast<int>(decoderWait->count()) : -1;
    if (!waitForInput(state_->fd, timeout, typed)) continue;
    // Keys pressed while the notice hides the screen are not for the
    // question behind it.
    if (state_->tooSmall || typed.empty()) continue;
    state_->decoder.feed(typed, now());
  }
}

void Terminal::checkSignals() {
  if (int stop = signals::stopSignal()) throw RunEnded(128 + stop, "");
}

bool Terminal::takeBreak() {
  if (!signals::breakPressed()) return false;
  signals::clearBreak();
  state_->ending = true;  // what follows is the "^C" of the run's end
  return true;
}

void Terminal::discardPendingKeys() {
  uninterrupted([&] { return ::tcflush(state_->fd, TCIFLUSH); });
  state_->decoder.reset();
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
  state_->ending = true;
  // Whatever the window's size now: the notice goes, and the last screen
  // shows as far as the window has room.
  try {
    if (state_->tooSmall) {
      WindowSize size = windowSize(state_->fd);
      state_->writeAll(state_->renderer.clippedFrame(screen, size.columns, size.rows));
    } else {
      state_->present(screen);
    }
  } catch (const RunEnded&) {
    // The terminal is gone; there is nothing left to show it on.
  }
  signals::runRestoreActions();
}

}  // namespace callwright::terminal
