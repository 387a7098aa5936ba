/*
 * Runs a program under a pseudo-terminal and times its output. The reading methods go through
 * readOnce, which stamps lastByte_ and appends to output_; since output_ is not cleared, readUntil
 * also matches text that came earlier. finish reaps the child, so it comes after the other calls
 * that need the program running.
 */
#include "bench/pty_probe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace callwright::bench {

PtyProbe::PtyProbe(const std::vector<std::string>& argv, const std::string& directory) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Taken before the fork, so start-up times include the fork and exec.
  started_ = Clock::now();
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

PtyProbe::~PtyProbe() {
  // finish sets pid_ to -1; without this test kill would then signal every process it may.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(master_);
}

bool PtyProbe::readOnce(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[16384];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  lastByte_ = Clock::now();
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void PtyProbe::send(const std::string& bytes) {
  [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

void PtyProbe::paste(const std::string& bytes) {
  // Non-blocking, so that a full terminal cannot stall the write while the program itself is stuck
  // waiting for its output to be read.
  int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd fd{master_, POLLIN | POLLOUT, 0};
    if (::poll(&fd, 1, 1000) <= 0) continue;
    if (fd.revents & POLLIN) readOnce(0);
    if (fd.revents & POLLOUT) {
      ssize_t n =
          ::write(master_, bytes.data() + done, std::min<std::size_t>(65536, bytes.size() - done));
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }
  ::fcntl(master_, F_SETFL, flags);
}

bool PtyProbe::readUntil(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    readOnce(20);
  }
  return true;
}

Clock::time_point PtyProbe::readUntilQuiet(std::chrono::milliseconds quiet) {
  // Each arrival restarts the wait; with none, the time of an earlier byte is returned.
  while (readOnce(static_cast<int>(quiet.count()))) {
  }
  return lastByte_;
}

Clock::time_point PtyProbe::readSome() {
  while (!readOnce(1000)) {
  }
  return lastByte_;
}

rusage PtyProbe::finish() {
  rusage usage{};
  int status = 0;
  // Reading goes on while the child runs, since it could block on a full terminal and never exit.
  for (;;) {
    readOnce(10);
    pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) break;
  }
  pid_ = -1;
  return usage;
}

}  // namespace callwright::bench
