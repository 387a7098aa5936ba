#include "terminal/signals_posix.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "process/process.hpp"

namespace callwright::terminal::signals {

namespace {

// State that signal handlers touch: flags, and a pipe that wakes the wait.
volatile sig_atomic_t gBreakPressed = 0;
volatile sig_atomic_t gStopSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
int gWakePipe[2] = {-1, -1};

constexpr int kMostRestoreActions = 8;
RestoreAction gRestoreActions[kMostRestoreActions];
volatile sig_atomic_t gRestoreCount = 0;

// Where the crash handlers run: a stack overflow leaves no room on the
// program's own stack for the handler that gives the terminal back.
alignas(16) char gCrashStack[64 * 1024];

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

void handle(int signalNumber, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;  // never SA_RESTART: a signal wakes the wait
  ::sigaction(signalNumber, &action, nullptr);
}

// The crash handlers' own stack; without one they still run, but not after
// a stack overflow.
int crashStackFlag() {
  stack_t stack{};
  stack.ss_sp = gCrashStack;
  stack.ss_size = sizeof gCrashStack;
  return ::sigaltstack(&stack, nullptr) == 0 ? SA_ONSTACK : 0;
}

// Every signal whose default action ends the program, but for those the run
// handles itself: each gives the terminal back, then ends the program by the
// same signal.
std::vector<int> endingSignals() {
  std::vector<int> endings = {SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,
                              SIGQUIT, SIGTRAP,   SIGSYS,  SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
#ifdef SIGPWR
  endings.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  endings.push_back(SIGSTKFLT);
#endif
#if defined(SIGIO) && SIGIO != SIGPOLL
  endings.push_back(SIGIO);
#endif
#ifdef SIGRTMIN
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) endings.push_back(realTime);
#endif
  return endings;
}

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

// Every signal is held off while the stack changes, so that a handler
// never sees it half-changed.
bool pushRestore(RestoreAction action) {
  process::HeldSignals held(process::HeldSignals::Which::kEverything);
  held.hold();
  if (gRestoreCount == kMostRestoreActions) return false;
  gRestoreActions[gRestoreCount] = action;
  gRestoreCount = gRestoreCount + 1;
  return true;
}

void runRestoreActions() {
  int count = 0;
  {
    process::HeldSignals held(process::HeldSignals::Which::kEverything);
    held.hold();
    count = gRestoreCount;
    gRestoreCount = 0;
  }
  for (int n = count; n > 0; --n) gRestoreActions[n - 1]();
}

bool install() {
  if (!openWakePipe()) return false;
  handle(SIGINT, onBreak);
  handle(SIGTERM, onStop);
  handle(SIGHUP, onStop);
  handle(SIGWINCH, onResize);
  handle(SIGCONT, onContinue);
  sigset_t handled;
  sigemptyset(&handled);
  for (int own : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT}) sigaddset(&handled, own);
  int onStack = crashStackFlag();
  for (int ending : endingSignals()) {
    handle(ending, onCrash, onStack);
    sigaddset(&handled, ending);
  }
  // A parent may have blocked them; blocked, Ctrl-C and SIGTERM would do
  // nothing and a crash would not give the terminal back.
  ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
  ::signal(SIGTSTP, SIG_IGN);  // suspend is off, as the PC has no such thing
  // Started in the background, the run stops at its first change to the
  // terminal and goes on once brought to the foreground, as terminal
  // programs do, even where the parent ignored these.
  ::signal(SIGTTOU, SIG_DFL);
  ::signal(SIGTTIN, SIG_DFL);
  return true;
}

bool breakPressed() {
  return gBreakPressed != 0;
}

void clearBreak() {
  gBreakPressed = 0;
}

int stopSignal() {
  return gStopSignal;
}

bool takeResized() {
  if (!gResized) return false;
  gResized = 0;
  return true;
}

void noteResized() {
  gResized = 1;
}

bool takeContinued() {
  if (!gContinued) return false;
  gContinued = 0;
  return true;
}

int wakeFd() {
  return gWakePipe[0];
}

void drainWake() {
  char drain[64];
  while (::read(gWakePipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace callwright::terminal::signals
