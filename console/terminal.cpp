#include "console/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/run_error.hpp"

namespace callwright::console {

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
RestoreAction gRestoreActions[4];
std::atomic<int> gRestoreCount{0};

void pushRestore(RestoreAction action) {
  gRestoreActions[gRestoreCount.load()] = action;
  gRestoreCount.fetch_add(1);
}

// Runs once: whoever comes first (the normal end or a crash) takes them all.
void runRestoreActions() {
  for (int n = gRestoreCount.exchange(0); n > 0; --n) gRestoreActions[n - 1]();
}

void restoreModes() {
  ::tcsetattr(gTerminalFd, TCSANOW, &gFoundModes);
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

void installSignalHandlers() {
  handle(SIGINT, onBreak);
  handle(SIGTERM, onStop);
  handle(SIGHUP, onStop);
  handle(SIGWINCH, onResize);
  handle(SIGCONT, onContinue);
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS})
    handle(crash, onCrash);
  ::signal(SIGPIPE, SIG_IGN);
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
  // Ctrl-V or Ctrl-O handling by the driver (IEXTEN). ISIG stays: the
  // interrupt key is the PC's Ctrl-Break.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  // Of the signal keys only the interrupt key works: suspend and quit are
  // ordinary keys, ignored by the line editor.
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

bool sizeFits(int fd, int& columns, int& rows) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return true;  // size unknown: take it as it comes
  columns = size.ws_col;
  rows = size.ws_row;
  if (columns == 0 && rows == 0) return true;  // a line that does not report a size
  return columns >= kColumns && rows >= kRows;
}

}  // namespace

GlyphSet glyphSetForLocale() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  // No locale, or the C locale: today's terminals speak UTF-8.
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
    return GlyphSet::kUtf8;
  std::string locale = name;
  std::string codeset;
  if (auto dot = locale.find('.'); dot != std::string::npos) {
    codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  } else if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = ::nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, "C");
  } else {
    return GlyphSet::kUtf8;
  }
  std::string folded;
  for (char c : codeset)
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folded == "utf8" || folded == "ansix3.41968" || folded == "usascii") return GlyphSet::kUtf8;
  return GlyphSet::kAscii;
}

bool erasesWithBackground(const char* term) {
  if (term == nullptr) return false;
  for (const char* family : {"xterm", "rxvt", "linux", "vte", "gnome", "konsole", "alacritty",
                             "foot", "wezterm", "st-", "kitty"}) {
    if (std::strncmp(term, family, std::strlen(family)) == 0) return true;
  }
  return false;
}

OsVersion versionFromRelease(const char* release) {
  auto number = [](const char*& p) {
    long value = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
      if (value > 255) value = 255;
      any = true;
    }
    return any ? static_cast<int>(value) : 0;
  };
  const char* p = release;
  OsVersion version;
  version.major = number(p);
  if (*p == '.') {
    ++p;
    version.minor = number(p);
  }
  return version;
}

std::variant<std::unique_ptr<Terminal>, std::string> Terminal::open() {
  // The console is the controlling terminal itself, whatever standard
  // output is, so standard output stays free for the run-time error message.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !::isatty(fd)) {
    if (fd >= 0) ::close(fd);
    return std::string(
        "callwright needs a terminal to run in: start it from a terminal window of at least 80 "
        "columns by 25 rows.");
  }
  int columns = 0;
  int rows = 0;
  if (!sizeFits(fd, columns, rows)) {
    ::close(fd);
    return "callwright needs a terminal of at least 80 columns by 25 rows; this one has " +
           std::to_string(columns) + " columns by " + std::to_string(rows) + " rows.";
  }
  termios found{};
  if (::tcgetattr(fd, &found) != 0 || ::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return std::string("callwright cannot set up the terminal: ") + std::strerror(errno) + ".";
  }
  gTerminalFd = fd;
  gFoundModes = found;
  installSignalHandlers();
  gRawModes = rawModes(found);
  pushRestore(restoreModes);
  // TCSADRAIN keeps what the user typed ahead; TCSAFLUSH would drop it.
  ::tcsetattr(fd, TCSADRAIN, &gRawModes);
  pushRestore(resetPen);
  TerminalTraits traits{glyphSetForLocale(), erasesWithBackground(std::getenv("TERM"))};
  return std::unique_ptr<Terminal>(new Terminal(fd, traits));
}

Terminal::Terminal(int fd, TerminalTraits traits) : fd_(fd), renderer_(traits) {
  int columns = 0;
  int rows = 0;
  sizeFits(fd_, columns, rows);
  renderer_.setTerminalWidth(columns);
}

Terminal::~Terminal() {
  runRestoreActions();
  ::close(fd_);
}

void Terminal::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw RunEnded(kExitTerminalLost, "");
    done += static_cast<std::size_t>(n);
  }
}

void Terminal::present(const Screen& screen) {
  if (tooSmall_) return;
  std::string frame = renderer_.frame(screen);
  if (!frame.empty()) writeAll(frame);  // the whole frame in one write
}

void Terminal::handleResize(const Screen& screen) {
  gResized = 0;
  int columns = 0;
  int rows = 0;
  bool fits = sizeFits(fd_, columns, rows);
  renderer_.invalidate();
  renderer_.setTerminalWidth(columns);
  if (!fits) {
    if (!tooSmall_) {
      writeAll(
          "\x1b[0m\x1b[2J\x1b[H"
          "Callwright needs at least 80 columns by 25 rows.\r\n"
          "Make the window larger to go on.");
    }
    tooSmall_ = true;
    return;
  }
  tooSmall_ = false;
  present(screen);
}

std::optional<std::uint8_t> Terminal::readKey(const Screen& screen) {
  present(screen);
  for (;;) {
    if (gBreakPressed || gStopSignal) return std::nullopt;
    if (gContinued) {
      gContinued = 0;
      ::tcsetattr(fd_, TCSADRAIN, &gRawModes);
      gResized = 1;  // repaint everything, at whatever size the window has now
    }
    if (gResized) {
      handleResize(screen);
      continue;
    }
    if (auto key = decoder_.next(now())) return key;
    auto wait = decoder_.waitTime(now());
    pollfd fds[2] = {{fd_, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, wait ? static_cast<int>(wait->count()) : -1);
    if (ready < 0 && errno != EINTR) throw RunEnded(kExitTerminalLost, "");
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(gWakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[4096];
      ssize_t n = ::read(fd_, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of input or a read error: the terminal has gone away.
      if (n <= 0) throw RunEnded(kExitTerminalLost, "");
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
  return true;
}

void Terminal::discardPendingKeys() {
  ::tcflush(fd_, TCIFLUSH);
  decoder_.reset();
}

Date Terminal::currentDate() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

OsVersion Terminal::osVersion() {
  utsname name{};
  if (::uname(&name) != 0) return {};
  return versionFromRelease(name.release);
}

void Terminal::finish(const Screen& screen) {
  try {
    present(screen);
  } catch (const RunEnded&) {
    // The terminal is gone; there is nothing left to show it on.
  }
  runRestoreActions();
}

}  // namespace callwright::console
