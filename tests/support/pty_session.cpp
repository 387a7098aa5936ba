/*
 * Starts the program in a child process on a pseudo-terminal, or on a pipe, and keeps the other
 * end here. Bytes from the child come in through pump, which appends screen output to output_ and,
 * with a pty, also feeds it to the emulated screen. The waits that read are loops around pump, so
 * the screen advances only while one of them runs. reap turns the child's wait status into
 * status_, which stays negative until the child has been collected.
 */
#include "support/pty_session.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace callwright::testing {

std::filesystem::path binaryPath() {
  return CALLWRIGHT_BINARY;
}

namespace {

// A copy of the program that another user can run, in a scratch folder
// of its own: the build folder may lie in a checkout (in /root, or a 0700
// home) that no other user can enter. Made once, before any fork, and
// removed when the tests end.
class ReachableCopy {
 public:
  ReachableCopy() {
    char name[] = "/tmp/callwright-program-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    // mkdtemp puts the real name into the array in place and makes the folder with mode 0700, so
    // the mode is widened next to let another user enter.
    folder_ = name;
    ::chmod(folder_.c_str(), 0755);
    path_ = folder_ / "callwright";
    std::filesystem::copy_file(binaryPath(), path_);
    ::chmod(path_.c_str(), 0755);
  }
  ~ReachableCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// An explicit binary wins even when a user is set. The static copy is made on the first call that
// needs it, in the test's own process; forked children leave through exec or _exit, which run no
// static destructors, so they cannot remove the folder.
std::filesystem::path programFor(const LaunchOptions& options) {
  if (!options.binary.empty()) return options.binary;
  if (!options.user) return binaryPath();
  static const ReachableCopy copy;
  return copy.path();
}

// Runs in the forked child and never returns. The exit code names the step that failed: 120 the
// directory, 121 an output file, 122 the change of user, 127 the exec. A negative stdoutFd leaves
// standard output as it is.
[[noreturn]] void execChild(const LaunchOptions& options, const std::filesystem::path& program,
                            int stdoutFd) {
  // Comes first, so relative output files and a relative program path are resolved in this
  // directory.
  if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(120);
  if (options.adjustModes) {
    termios modes{};
    ::tcgetattr(STDIN_FILENO, &modes);
    options.adjustModes(modes);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  if (!options.blockedSignals.empty()) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber : options.blockedSignals) sigaddset(&blocked, signalNumber);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  }
  // Soft and hard limit are set alike, so an unprivileged program cannot raise the limit again.
  if (options.coreLimit) {
    rlimit limit{*options.coreLimit, *options.coreLimit};
    ::setrlimit(RLIMIT_CORE, &limit);
  }
  if (options.fileSizeLimit) {
    rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (!options.stdoutFile.empty()) {
    stdoutFd = ::open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (stdoutFd < 0) ::_exit(121);
  }
  if (stdoutFd >= 0) {
    ::dup2(stdoutFd, STDOUT_FILENO);
    ::close(stdoutFd);
  }
  if (!options.stderrFile.empty()) {
    int stderrFd = ::open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (stderrFd < 0 || ::dup2(stderrFd, STDERR_FILENO) < 0) ::_exit(121);
    ::close(stderrFd);
  }
  // Comes after the files are opened, which thus happens with the starter's rights. The groups go
  // before the user id, because a process that has given up root may no longer change them.
  if (options.user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(*options.user) != 0)
      ::_exit(122);
  }
  // A wrapper {"valgrind", "-q"} and an argument "x" give valgrind, -q, the program, x. The
  // pointers are taken only once args is complete, since a growing vector may move its strings.
  std::vector<std::string> args = options.wrapper;
  args.push_back(program.string());
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = options.environment;
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // A wrapper may be a bare command name, which execvpe looks up in PATH; the program itself is
  // given by its path.
  if (options.wrapper.empty()) {
    ::execve(argv[0], argv.data(), envp.data());
  } else {
    ::execvpe(argv[0], argv.data(), envp.data());
  }
  ::_exit(127);
}

}  // namespace

PtySession::PtySession(const LaunchOptions& options)
    : view_(options.columns, options.rows), growsOnRequest_(options.growsOnRequest) {
  const std::filesystem::path program = programFor(options);
  // Standard output and error share one pipe here. master_ stays -1, by which pump knows that the
  // bytes go into output_ but not to the emulated screen.
  if (options.withoutTerminal) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();  // leaves the test's terminal behind: no /dev/tty
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::dup2(pipeFds[1], STDERR_FILENO);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      ::close(pipeFds[0]);
      execChild(options, program, -1);
    }
    ::close(pipeFds[1]);
    // With the write end closed in this process, only the child's side holds it, so a read can
    // report the end of the output.
    stdioPipe_ = pipeFds[0];
    return;
  }

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int outFds[2] = {-1, -1};
  if (options.captureStdout && ::pipe(outFds) != 0) throw std::runtime_error("pipe");
  // The modes are read before the child exists: read after, they may
  // already be the program's own.
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty");
  ::tcgetattr(master_, &initial_);
  // What the child makes of the same modes before it starts the program.
  if (options.adjustModes) options.adjustModes(initial_);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::close(master_);
    if (outFds[0] >= 0) ::close(outFds[0]);
    if (options.controlling == ControllingTerminal::kNoneStarterAway) {
      // A session of its own, the pty on 0, 1 and 2 but not its
      // controlling terminal; its parent, the test, has nothing of the pty.
      ::setsid();
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave, fd);
      // If the test itself ran with a standard stream closed, the slave may already be 0, 1 or 2
      // and must then stay open.
      if (slave > STDERR_FILENO) ::close(slave);
      execChild(options, program, outFds[1]);
    }
    // Starts a new session, makes the slave its controlling terminal, puts it on 0, 1 and 2 and
    // closes the spare descriptor.
    if (::login_tty(slave) != 0) ::_exit(127);
    if (options.controlling == ControllingTerminal::kNoneStarterWaits) {
      // As su -c does: this process holds the pty's foreground and waits
      // for the program, which runs in a session of its own. The exit code
      // is the program's; 125 if the open file they share was not given
      // back with the flags it had.
      int flags = ::fcntl(STDIN_FILENO, F_GETFL);
      pid_t child = ::fork();
      if (child == 0) {
        ::setsid();
        execChild(options, program, outFds[1]);
      }
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      if (::fcntl(STDIN_FILENO, F_GETFL) != flags) ::_exit(125);
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    execChild(options, program, outFds[1]);
  }
  ::close(slave);
  // As with the slave above, a copy left open here would hide the child's end from pump.
  if (outFds[1] >= 0) ::close(outFds[1]);
  stdoutPipe_ = outFds[0];
}

// The kill is skipped once the child is reaped, since its pid may by then belong to another
// process. The blocking reap leaves no zombie behind.
PtySession::~PtySession() {
  if (status_ < 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (stdioPipe_ >= 0) ::close(stdioPipe_);
  if (stdoutPipe_ >= 0) ::close(stdoutPipe_);
}

void PtySession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    // A write may take only part: if 3 of 5 bytes went out, the loop goes on with the last 2.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Waits once and reads at most one buffer from each ready descriptor. False means that no bytes
// came, be it for a time-out, an error or the end, so callers look at status_ to tell whether the
// program is over.
bool PtySession::pump(std::chrono::milliseconds wait) {
  pollfd fds[2];
  nfds_t count = 0;
  int screenFd = master_ >= 0 ? master_ : stdioPipe_;
  if (screenFd >= 0) fds[count++] = {screenFd, POLLIN, 0};
  if (stdoutPipe_ >= 0) fds[count++] = {stdoutPipe_, POLLIN, 0};
  if (count == 0) return false;
  if (::poll(fds, count, static_cast<int>(wait.count())) <= 0) return false;
  bool got = false;
  for (nfds_t i = 0; i < count; ++i) {
    // A hang-up can arrive with bytes still unread, so a read is tried then too.
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[8192];
    ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n <= 0) {
      // Left in the poll set, a pipe at its end would make each later poll return at once.
      if (fds[i].fd == stdoutPipe_) {
        ::close(stdoutPipe_);
        stdoutPipe_ = -1;
      }
      continue;
    }
    got = true;
    auto size = static_cast<std::size_t>(n);
    if (fds[i].fd == stdoutPipe_) {
      stdout_.append(buffer, size);
    } else {
      output_.append(buffer, size);
      if (master_ >= 0) view_.feed(std::string_view(buffer, size));
      if (growsOnRequest_) answerGrowRequests();
    }
  }
  return got;
}

void PtySession::answerGrowRequests() {
  for (;;) {
    std::size_t start = output_.find("\x1b[8;", scanned_);
    if (start == std::string::npos) {
      // The last 4 bytes are searched again, for a request may be cut inside its first bytes: with
      // 100 bytes read, the next search starts at 96. An answered request is at least 5 bytes
      // long, so it is not found twice.
      scanned_ = output_.size() > 4 ? output_.size() - 4 : 0;
      return;
    }
    std::size_t end = output_.find('t', start);
    if (end == std::string::npos) return;  // the rest has not arrived yet
    scanned_ = end + 1;
    int rows = 0;
    int columns = 0;
    if (std::sscanf(output_.c_str() + start, "\x1b[8;%d;%dt", &rows, &columns) == 2) {
      // The size changes before the signal, so a program that asks for it on SIGWINCH gets the new
      // one.
      resize(columns, rows);
      signal(SIGWINCH);
    }
  }
}

// A child can be collected only once, hence the early return. Without blocking, waitpid gives 0
// for a child still running and status_ stays negative. A death by SIGKILL, signal 9, is recorded
// as 137.
void PtySession::reap(bool block) {
  if (status_ >= 0 || pid_ <= 0) return;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (done != pid_) return;
  if (WIFEXITED(status))
    status_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    status_ = 128 + WTERMSIG(status);
  else
    status_ = 0;
}

bool PtySession::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Waiting in slices of at most 50 ms lets the end of the program be noticed long before the
    // deadline. Bytes may arrive between the empty pump and the reap, so one more pump is tried
    // before the condition is judged for the last time.
    if (!pump(std::min(left, std::chrono::milliseconds(50)))) {
      reap(false);
      if (status_ >= 0 && !pump(std::chrono::milliseconds(0))) return condition();
    }
  }
  return true;
}

bool PtySession::waitForText(int column, int row, const std::string& utf8,
                             std::chrono::milliseconds timeout) {
  int length = 0;
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): the bytes C3 A9 21 count as
  // 2, the number of cells to compare.
  for (char byte : utf8) length += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return waitUntil([&] { return textAt(column, row, length) == utf8; }, timeout);
}

int PtySession::waitForExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
    pump(std::chrono::milliseconds(20));
    reap(false);
  }
  // Take in what the program wrote before it ended.
  while (pump(std::chrono::milliseconds(0))) {
  }
  return status_;
}

int PtySession::waitForExitUnread(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
    reap(false);
    if (status_ < 0) ::usleep(5000);
  }
  return status_;
}

// The quiet time starts anew after each piece of output, so this returns at the first gap of that
// length, however long the output before it lasts.
void PtySession::settle(std::chrono::milliseconds quiet) {
  while (pump(quiet)) {
  }
}

termios PtySession::modes() const {
  termios now{};
  ::tcgetattr(master_, &now);
  return now;
}

void PtySession::setModes(const termios& modes) {
  ::tcsetattr(master_, TCSANOW, &modes);
}

// The kernel's window size and the emulator's must change together, or the program would draw for
// one size and be read back at another.
void PtySession::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  view_.resize(columns, rows);
}

// Goes to the process forked by the constructor; with kNoneStarterWaits that is the waiting
// starter, not the program.
void PtySession::signal(int signalNumber) {
  ::kill(pid_, signalNumber);
}

bool PtySession::waitUntilTaken(std::chrono::milliseconds timeout) {
  char* name = ::ptsname(master_);
  if (name == nullptr) return false;
  auto unread = [&] {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. It is closed after
    // each look, so the test does not hold the slave open.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return -1;
    int count = -1;
    if (::ioctl(slave, FIONREAD, &count) != 0) count = -1;
    ::close(slave);
    return count;
  };
  // Typed bytes reach the terminal's input a moment after the write: none
  // unread at two looks apart is none unread.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool none = false;
  auto firstNone = deadline;
  while (std::chrono::steady_clock::now() < deadline) {
    pump(std::chrono::milliseconds(10));
    // A failed look gives -1 and, like unread bytes, starts the 10 ms over.
    if (unread() != 0) {
      none = false;
      continue;
    }
    auto at = std::chrono::steady_clock::now();
    if (!none) {
      none = true;
      firstNone = at;
    } else if (at - firstNone >= std::chrono::milliseconds(10)) {
      return true;
    }
  }
  return false;
}

void PtySession::stop() {
  ::kill(pid_, SIGSTOP);
  // WSTOPPED alone asks for stops, so an exit is not consumed here and is left for reap.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED) != 0 && errno == EINTR) {
  }
}

void PtySession::closeTerminal() {
  ::close(master_);
  // Keeps pump and the destructor from using a descriptor number that may since have been given to
  // another file.
  master_ = -1;
}

}  // namespace callwright::testing
